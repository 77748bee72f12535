// The error dialog with its real widgets.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>

#include <QListWidget>
#include <QPushButton>

#include "core/dlgerror.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/printer.h"
#include "platform/gui/qtext.h"
#include "support/tempdir.h"

namespace {

std::vector<std::string> visible_buttons(const kv::DLGERROR& d) {
    std::vector<std::string> out;
    // isHidden() reports whether a button was hidden explicitly, so the check also works on a
    // dialog that has never been shown; isVisible() would then be false for all four. The captions
    // come out in the order of this list.
    for (auto* b : {d.pshprint_button(), d.pshignore_button(), d.pshretry_button(), d.pshcancel_button()})
        if (!b->button()->isHidden()) out.push_back(b->CAPTION());
    return out;
}

// Runs the dialog modally; the hook acts on it once its loop runs.
unsigned long run_with(const std::function<void(kv::DLGERROR&)>& act) {
    // The cast to a reference throws std::bad_cast if some other dialog window runs modally, so a
    // wrong window cannot pass unnoticed.
    kv::DIALOGWINDOW::set_modal_hook([&](kv::DIALOGWINDOW& w) { act(dynamic_cast<kv::DLGERROR&>(w)); });
    unsigned long choice = kv::run_dlgerror("Fehlermeldung: X\r\n", {"A (Zeile: 1)"}, "Fehler");
    // The hook holds a reference to act, which ends with this call, so it has to be cleared before
    // returning.
    kv::DIALOGWINDOW::set_modal_hook({});
    return choice;
}

} // namespace

TEST(ErrorDialog, ShowsMessageStackAndOnlyPrintAndAbort) {
    auto d = std::make_shared<kv::DLGERROR>(nullptr, "Datum   : 01.02.2026\r\nFehlermeldung: BEREICHSFEHLER\r\n",
                                        std::vector<std::string>{"MYDBSERVER:APPEND (Zeile: 57)", "SHLWINDOW:INIT (Zeile: 9)"},
                                        "Warnung");
    EXPECT_EQ(d->CAPTION(), "Warnung");
    EXPECT_EQ(d->HYPERLABEL()->NAME(), "DLGERROR_FM");
    EXPECT_EQ(d->HYPERLABEL()->CAPTION(), "Systemmeldung");
    EXPECT_EQ(d->MLEFEHLER()->TEXTVALUE(), "Datum   : 01.02.2026\r\nFehlermeldung: BEREICHSFEHLER\r\n");
    EXPECT_TRUE(d->MLEFEHLER()->READONLY());
    // Checked fatally because the GETITEM calls below need both entries; they count from 1, not 0.
    ASSERT_EQ(d->LBCALLSTACK()->ITEMCOUNT(), 2);
    EXPECT_EQ(d->LBCALLSTACK()->GETITEM(1), "MYDBSERVER:APPEND (Zeile: 57)");
    EXPECT_EQ(d->LBCALLSTACK()->GETITEM(2), "SHLWINDOW:INIT (Zeile: 9)");
    EXPECT_EQ(visible_buttons(*d), (std::vector<std::string>{"&Drucken", "&Abbruch"}));
    // Controls in template order with their ids and names.
    const unsigned ids[] = {100, 101, 102, 103, 104, 105};
    const char* names[] = {"LBCALLSTACK", "PSHPRINT", "PSHIGNORE", "PSHRETRY", "PSHCANCEL", "MLEFEHLER"};
    ASSERT_EQ(d->controls().size(), 6u);
    // Position, id and name are tied together: index 5, for instance, has to be id 105 with the
    // name MLEFEHLER.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(d->controls()[i]->CONTROLID(), ids[i]);
        EXPECT_EQ(d->controls()[i]->NAMESYM().name(), names[i]);
    }
    // The widgets go later and still refer to the controls: keep the dialog until then.
    QObject::connect(d->HANDLE(), &QObject::destroyed, [keep = d] {});
    // The connection above has to exist before this call. Its slot holds a second shared pointer
    // to the dialog, which lasts beyond this scope until the widget is gone.
    d->DESTROY();
}

// Each run yields the raw choice: 3 from the abort button, 0 when the window is closed without a
// button, 2 from retry.
TEST(ErrorDialog, AbortAndClosingBothEndInTheAbortOutcome) {
    EXPECT_EQ(run_with([](kv::DLGERROR& d) { d.pshcancel_button()->click(); }), 3u);
    EXPECT_EQ(run_with([](kv::DLGERROR& d) { d.ENDWINDOW(); }), 0u);
    // The hidden buttons still answer when called as methods.
    EXPECT_EQ(run_with([](kv::DLGERROR& d) { d.PSHRETRY(); }), 2u);
}

TEST(ErrorDialog, ScriptedRunWithoutScreenGoesThroughTheBoxSeamAndAborts) {
    std::vector<kv::BoxRequest> boxes;
    // The box is answered with 1 while the run has to return 3, which shows that the answer is not
    // handed on as the choice.
    kv::set_box_answerer([&](const kv::BoxRequest& r) { boxes.push_back(r); return 1u; });
    setenv("KORVAN_BOXANSWER", "", 1);
    const unsigned long choice = kv::run_dlgerror("Fehlermeldung: X\r\n", {"A (Zeile: 1)"}, "Fehler");
    unsetenv("KORVAN_BOXANSWER");
    // The answerer refers to the local vector, and a failing ASSERT below leaves the test at once,
    // so both settings are undone first.
    kv::set_box_answerer({});
    EXPECT_EQ(choice, 3u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Fehler");
    EXPECT_EQ(boxes[0].text, "Fehlermeldung: X\r\n");
}

// "Drucken" asks in the print dialog where the report goes; cancelled, it is printed nowhere.
TEST(ErrorDialog, PrintGoesWhereThePrintDialogChose) {
    kvtest::TempDir dir;
    const std::filesystem::path pdf = dir / "fehler.pdf";
    int asked = 0;
    // The cancelled pass has to come first: after an accepted one the PDF would already exist, and
    // its absence could no longer be checked.
    for (bool accept : {false, true}) {
        // Set anew in each pass because it captures that pass's accept by reference. The PDF is
        // chosen both times, so the return value alone decides whether anything is written.
        kv::set_print_answerer([&](kv::PrintSetup& s) {
            ++asked;
            s.choose_pdf(pdf.string());
            return accept;
        });
        auto d = std::make_shared<kv::DLGERROR>(nullptr, "Fehlermeldung: X\r\n", std::vector<std::string>{"A (Zeile: 1)"},
                                                "Fehler");
        d->PSHPRINT();
        QObject::connect(d->HANDLE(), &QObject::destroyed, [keep = d] {});
        d->DESTROY();
        EXPECT_EQ(std::filesystem::exists(pdf), accept);
    }
    kv::set_print_answerer(nullptr);
    EXPECT_EQ(asked, 2);
}
