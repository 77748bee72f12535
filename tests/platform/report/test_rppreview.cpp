// The preview's print buttons: "Drucken" through the print dialog (its seam
// here), "In Datei" through a save dialog; the pages land where was chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

#include <QAbstractButton>
#include <QKeySequence>

#include "platform/gui/messagebox.h"
#include "platform/gui/printer.h"
#include "platform/report/rppreview.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;

// The dialogs and message boxes are replaced by answerers, so a button can be pressed from code
// and nobody has to reply. Whatever the preview would tell the user gathers in boxes.
class PreviewPrint : public ::testing::Test {
protected:
    void SetUp() override {
        // The default folder belongs to the shared runtime, not to this fixture, so TearDown must
        // put the old value back for the tests that follow.
        saved_ = runtime().default_dir;
        runtime().default_dir = program_path(tmp.path());
        // A value inherited from the shell must not have a say in where the pages go.
        unsetenv("KORVAN_PRINTPDF");
        set_box_answerer([this](const BoxRequest& r) {
            boxes.push_back(r.caption + "|" + r.text);
            return default_reply(r.style);
        });
        // Two landscape pages with a word each.
        pages.paper_width = 297;
        pages.paper_height = 210;
        // One page per word, each with a single item, which is why the tests expect a PDF of 2
        // pages.
        for (const char* word : {"Erste", "Zweite"}) {
            report::PageItem it;
            it.x = 20, it.y = 20, it.width = 80, it.height = 8;
            it.text = word;
            pages.pages.push_back({{it}});
        }
        // The third argument comes back as the print job's name, and PRINT.PRN is what the file
        // dialog's proposal PRINT.pdf is made from.
        preview = std::make_shared<RPPREVIEW>(nullptr, pages, "KORVAN REPORT", "PRINT.PRN", "Vorschau", "Bitte warten");
    }
    void TearDown() override {
        // The answerers hold references to the fixture and to locals of a test that has already
        // returned. They have to be gone before the next test starts.
        preview->DESTROY();
        set_print_answerer(nullptr);
        set_file_answerer(nullptr);
        set_box_answerer(nullptr);
        runtime().default_dir = saved_;
    }
    static int pdf_pages(const fs::path& pdf) {
        // Error output is merged in, so a missing file or a missing pdfinfo gives text without a
        // "Pages:" line and the result is -1, which matches no expected count.
        auto info = kvtest::run("pdfinfo '" + pdf.string() + "' 2>&1").out;
        std::smatch m;
        return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
    }
    // Files in the temporary folder, by name.
    std::vector<std::string> files() const {
        // Folders are listed as well as files, by bare name. Sorting is needed because a directory
        // iterator promises no order.
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(tmp.path())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    kvtest::TempDir tmp;
    std::string saved_;
    report::ReportPages pages;
    std::shared_ptr<RPPREVIEW> preview;
    std::vector<std::string> boxes;
};

} // namespace

TEST_F(PreviewPrint, PrintGoesToThePdfChosenInTheDialog) {
    fs::create_directories(tmp / "Ablage");
    std::vector<std::string> asked;
    set_print_answerer([&](PrintSetup& s) {
        asked.push_back(s.job_name() + (s.landscape() ? " quer" : " hoch"));
        s.choose_pdf((tmp / "Ablage" / "bericht.pdf").string());
        return true;
    });
    preview->PSHPRINT();
    // A single entry shows that the dialog came up once. "quer" follows from the paper, 297 wide
    // by 210 high.
    EXPECT_EQ(asked, std::vector<std::string>{"KORVAN REPORT quer"});
    EXPECT_EQ(pdf_pages(tmp / "Ablage" / "bericht.pdf"), 2);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(files(), (std::vector<std::string>{"Ablage", "bericht.pdf"}));
}

TEST_F(PreviewPrint, CancelledDialogPrintsNothing) {
    set_print_answerer([](PrintSetup&) { return false; });
    preview->PSHPRINT();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_TRUE(files().empty());
}

TEST_F(PreviewPrint, AFileThatCannotBeWrittenIsToldWithItsName) {
    set_print_answerer([&](PrintSetup& s) {
        s.choose_pdf((tmp / "fehlt" / "bericht.pdf").string());
        return true;
    });
    preview->PSHPRINT();
    // Stops here if there is no box, since boxes[0] would then be read out of range.
    ASSERT_EQ(boxes.size(), 1u);
    // The path as the file system writes it, and the cause.
    EXPECT_EQ(boxes[0], "Drucken|Die Datei " + (tmp / "fehlt" / "bericht.pdf").string() +
                            " kann nicht geschrieben werden.\r\nDas System kann die angegebene Datei nicht finden.");
    // The missing folder "fehlt" is not created on the way to the error.
    EXPECT_TRUE(files().empty());
}

// "In Datei" asks for the name and place, proposing the print file's name as a PDF in the default folder.
TEST_F(PreviewPrint, ToFileAsksForTheNameAndPlace) {
    std::vector<FileRequest> asked;
    std::string reply;
    // Reply is captured by reference, so the same answerer cancels the first press and returns a
    // path for the second.
    set_file_answerer([&](const FileRequest& r) {
        asked.push_back(r);
        return reply;
    });
    preview->PSHFILE();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].folder, tmp.path());
    EXPECT_EQ(asked[0].name, "PRINT.pdf");
    EXPECT_TRUE(files().empty());  // cancelled: nothing written

    fs::create_directories(tmp / "Ablage");
    // The dialog hands its path over in the program's code page, hence the conversion. "Liste" has
    // no extension, and the file written is Liste.pdf.
    reply = utf8_to_cp1252((tmp / "Ablage" / "Liste").string());
    preview->PSHFILE();
    EXPECT_EQ(pdf_pages(tmp / "Ablage" / "Liste.pdf"), 2);
    EXPECT_EQ(files(), (std::vector<std::string>{"Ablage", "Liste.pdf"}));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// Alt with a letter reaches one button only.
TEST_F(PreviewPrint, EachButtonHasAMnemonicOfItsOwn) {
    std::map<QString, QString> by_key;
    for (const QAbstractButton* b : preview->HANDLE()->findChildren<QAbstractButton*>()) {
        const QKeySequence key = QKeySequence::mnemonic(b->text());
        if (key.isEmpty()) continue;
        // emplace leaves an existing entry alone, so on a clash at still points to the first
        // button and the message can name both.
        const auto [at, fresh] = by_key.emplace(key.toString(), b->text());
        EXPECT_TRUE(fresh) << b->text().toStdString() << " and " << at->second.toStdString();
    }
    // Without this count the test would also pass if the buttons had lost their mnemonics, because
    // those without one are skipped above.
    EXPECT_EQ(by_key.size(), 3u);
}
