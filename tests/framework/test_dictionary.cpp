// The data dictionary: reading the definition (line kinds, fields,
// defaults, folders, runs, INI keys before a colon), creating the missing
// index files, packing every table, and opening a table by its alias.
#include <gtest/gtest.h>

#include <cstdlib>

#include "forms/fwfunctions.h"
#include "framework/dictionary.h"
#include "framework/frameworkhooks.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/order.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

std::string text_of(const Usual& v) { return v.is_symbol() ? v.symbol().name() : v.str(); }

Usual lines(std::initializer_list<const char*> l) {
    Array a;
    for (const char* s : l) a.push_back(Usual(s));
    return Usual(a);
}

class Dictionary : public ::testing::Test {
protected:
    void SetUp() override {
        old_driver = RDDSETDEFAULT("DBFCDX");
        runtime().exclusive = false;
        runtime().deleted_hidden = false;
        set_error_handler([](const ErrorPtr&) { return Usual(false); });
        set_box_answerer([this](const BoxRequest& r) {
            boxes.push_back(r.text);
            return 1u;
        });
        d = tmp.str() + "/";
        framework_hooks().open_dic_server = nullptr;
        register_dictionary_hooks();
    }
    void TearDown() override {
        RDDSETDEFAULT(old_driver);
        set_box_answerer({});
        set_error_handler({});
        framework_hooks().open_dic_server = nullptr;
    }

    std::string make_table(const std::string& name, int records, int deleted = 0) {
        const std::string file = (tmp / (name + ".DBF")).string();
        EXPECT_TRUE(DBCREATE(file, Array{Usual(Array{"NAME", "C", 10, 0})}, "DBFCDX"));
        DBSERVER s(Usual(file), Usual(false), Usual(false), Usual("DBFCDX"));
        for (int i = 1; i <= records; ++i) {
            s.APPEND();
            s.FIELDPUT(Usual("NAME"), Usual("n" + std::to_string(100 - i)));
            if (i <= deleted) s.DELETE_();
        }
        s.COMMIT();
        return file;
    }

    kvtest::TempDir tmp;
    std::string d;
    std::string old_driver;
    std::vector<std::string> boxes;
};

TEST_F(Dictionary, OneTableLine) {
    bool ok = false;
    DICTIONARY dict(lines({"KUNDEN;;KUNDEN;NAME;UPPER(NAME)"}), Usual("D"), Usual(), Usual(), Usual(), &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(dict.DICARRAY().size(), 1u);
    const Array& e = *dict.DICARRAY()[0].array();
    EXPECT_EQ(e[0], Usual("D/KUNDEN.DBF"));
    EXPECT_EQ(e[1], Usual("DBFCDX"));
    EXPECT_TRUE(e[2].is_nil());
    EXPECT_EQ(e[4].symbol(), Symbol("KUNDEN"));
    ASSERT_EQ(e[3].array()->size(), 1u);
    const Array& ie = *(*e[3].array())[0].array();
    EXPECT_EQ(ie[0], Usual("NAME"));
    EXPECT_EQ(ie[1], Usual("UPPER(NAME)"));
    EXPECT_EQ(ie[2], Usual(""));
    EXPECT_EQ(ie[3], Usual(""));
    EXPECT_EQ(ie[4].symbol().name(), "D/KUNDEN.CDX");
    EXPECT_EQ(ie[5], Usual("KUNDEN"));
    EXPECT_EQ(dict.DICDBPATH(), "D/");
    EXPECT_EQ(dict.DICDATABASES(), (Array{Usual("D/KUNDEN.DBF")}));
}

TEST_F(Dictionary, FoldersSettingsAndLineKinds) {
    struct Case {
        Usual def;
        const char* index_folder;
        const char* table, *driver, *index;
    };
    const Case cases[] = {
        {lines({"K;;K"}), "I/", "D/K.DBF", "DBFCDX", "I/K.CDX"},
        {lines({"K;;K"}), "I", "D/K.DBF", "DBFCDX", "I/K.CDX"},
        {lines({"K;;K"}), "", "D/K.DBF", "DBFCDX", "D/K.CDX"},
        {lines({"RDD = DBFNTX", "K;;K"}), "", "D/K.DBF", "DBFNTX", "D/K.CDX"},
        {lines({"EXT=NTX", "K;;K"}), "", "D/K.DBF", "DBFCDX", "D/K.NTX"},
        {lines({"EXT=.IDX", "K;;K"}), "", "D/K.DBF", "DBFCDX", "D/K.IDX"},
        {lines({"K;;K", "RDD=DBFNTX"}), "", "D/RDD=DBFNTX.DBF", "DBFCDX", ""},
        {lines({" /x"}), "", "/x.DBF", "DBFCDX", ""},
        {lines({"// Kommentar", "", "   ", "K;DBFNTX;K.IDX;;;du"}), "", "D/K.DBF", "DBFNTX", "D/K.IDX"},
    };
    for (const auto& c : cases) {
        DICTIONARY dict(c.def, Usual("D"), Usual(c.index_folder));
        ASSERT_FALSE(dict.DICARRAY().empty()) << c.table;
        const Array& e = *dict.DICARRAY().back().array();
        EXPECT_EQ(e[0], Usual(c.table));
        EXPECT_EQ(e[1], Usual(c.driver)) << c.table;
        const Array& ie = *e[3].array()->back().array();
        EXPECT_EQ(UPPER(text_of(ie[4])), UPPER(c.index)) << c.table;
    }
    // A tag name left empty is the index file; flags are upper-cased.
    DICTIONARY flags(lines({"K;;K.IDX;;KEY;du;!DELETED()"}), Usual("D"));
    const Array& ie = *(*flags.DICARRAY()[0].array())[3].array()->front().array();
    EXPECT_EQ(ie[0], Usual("D/K.IDX"));
    EXPECT_EQ(ie[2], Usual("DU"));
    EXPECT_EQ(ie[3], Usual("!DELETED()"));
}

TEST_F(Dictionary, RunsOfTheSameTable) {
    DICTIONARY runs(lines({"A;;A1;T1;K1", "A;;A1;T2;K2", "B;;B1;T3;K3", "/ Ende"}), Usual("D"));
    ASSERT_EQ(runs.DICARRAY().size(), 2u);
    EXPECT_EQ((*runs.DICARRAY()[0].array())[3].array()->size(), 2u);
    DICTIONARY xyx(lines({"X;DBFCDX", "Y", "X;DBFNTX"}), Usual("D"));
    ASSERT_EQ(xyx.DICARRAY().size(), 3u);
    EXPECT_EQ((*xyx.DICARRAY()[2].array())[1], Usual("DBFNTX"));

    bool ok = true;
    DICTIONARY none(lines({"/ nur", "/ Kommentare"}), Usual("D"), Usual(), Usual(), Usual(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(none.DICARRAY().empty());
    auto empty = std::make_shared<DICTIONARY>(lines({"/ nichts"}), Usual(d));
    DBSERVER other(Usual(make_table("OFFEN", 1)), Usual(true), Usual(false), Usual("DBFCDX"));
    EXPECT_FALSE(empty->INDEXCHECK(Usual(), true));
    EXPECT_FALSE(empty->CHECKALLINDEX());
    EXPECT_FALSE(empty->PACKDBALL());
    EXPECT_TRUE(other.USED());

    DICTIONARY bad(Usual(42), Usual("D"), Usual(), Usual(), Usual(), &ok);
    EXPECT_FALSE(ok);
}

TEST_F(Dictionary, KeyBeforeAColonIsReadFromTheIniFile) {
    kvtest::write_file(tmp / "PFADE.INI", "[Pfade]\r\nDATA=/srv/daten/\r\n");
    setenv("KORVAN_HOME", tmp.str().c_str(), 1);
    DICTIONARY dict(lines({"DATA:KUNDEN", "FEHLT:KUNDEN", "C:\\DATA\\KUNDEN"}), Usual("D"), Usual(), Usual("PFADE.INI"),
                    Usual("Pfade"));
    unsetenv("KORVAN_HOME");
    ASSERT_EQ(dict.DICARRAY().size(), 3u);
    EXPECT_EQ((*dict.DICARRAY()[0].array())[0], Usual("/srv/daten/KUNDEN.DBF"));
    EXPECT_EQ((*dict.DICARRAY()[1].array())[0], Usual("KUNDEN.DBF"));
    EXPECT_EQ((*dict.DICARRAY()[2].array())[0], Usual("C:\\DATA\\KUNDEN.DBF"));
    EXPECT_EQ(PROFILEFILEPATH("PFADE.INI"), program_path(tmp / "PFADE.INI"));
    EXPECT_EQ(PROFILEFILEPATH("GIBTSNICHT.INI"), "GIBTSNICHT.INI");
}

TEST_F(Dictionary, IndexCheckCreatesEachMissingIndexFileOnce) {
    make_table("A", 4);
    make_table("B", 3);
    auto dict = std::make_shared<DICTIONARY>(lines({"A;;A1;T1;NAME", "A;;A1;T2;UPPER(NAME);D", "B;;B1;T3;NAME"}),
                                             Usual(d));
    kvtest::write_file(tmp / "A1.CDX", "alt");
    EXPECT_TRUE(dict->INDEXCHECK(Usual(), true));
    EXPECT_TRUE(boxes.empty());
    struct Expect {
        const char* table, *index;
        std::size_t tags;
    };
    for (const Expect& x : {Expect{"A.DBF", "A1.CDX", 2}, Expect{"B.DBF", "B1.CDX", 1}}) {
        DBSERVER s(Usual((tmp / x.table).string()), Usual(true), Usual(true), Usual("DBFCDX"));
        ASSERT_TRUE(s.SETINDEX(Usual((tmp / x.index).string()))) << x.index;
        EXPECT_EQ(s.orders().orders().size(), x.tags) << x.index;
    }
    // Existing files are left alone.
    const auto before = fs::last_write_time(tmp / "B1.CDX");
    EXPECT_TRUE(dict->CHECKALLINDEX());
    EXPECT_EQ(fs::last_write_time(tmp / "B1.CDX"), before);
    EXPECT_TRUE(dict->REINDEXALL());
    EXPECT_TRUE(fs::exists(tmp / "A1.CDX"));
}

TEST_F(Dictionary, PackSkipsATableHeldElsewhere) {
    make_table("A", 3, 1);
    const std::string b = make_table("B", 2);
    auto dict = std::make_shared<DICTIONARY>(lines({"A;;A;NAME;NAME", "B;;B;NAME;NAME"}), Usual(d));
    ASSERT_TRUE(dict->CHECKALLINDEX());
    // Held by a handle that is no server of this process (as another program would).
    xbase::DbfTable holder;
    ASSERT_TRUE(holder.open(fs::path(b), {false, false, "DBFCDX"}));
    // The open-error dialog asks about B first (answered by the box seam: give up).
    EXPECT_TRUE(dict->PACKDBALL());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Datei: " + b +
                            "\r\nFehler: Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen "
                            "Prozess verwendet wird.");
    EXPECT_EQ(boxes[1], "Kann Datei nicht exclusive oeffnen! Datei: B.DBF\r\nThis file will not be packed");
    DBSERVER a(Usual((tmp / "A.DBF").string()), Usual(true), Usual(true), Usual("DBFCDX"));
    EXPECT_EQ(a.LASTREC(), 2);
    ASSERT_TRUE(a.SETINDEX(Usual((tmp / "A.CDX").string())));
    EXPECT_EQ(a.ORDERKEYCOUNT(), 2);
}

TEST_F(Dictionary, OpenByAlias) {
    make_table("KUNDEN", 5);
    fs::create_directories(tmp / "IDX");
    auto dict = std::make_shared<DICTIONARY>(lines({"KUNDEN;;KUNDEN;NAME;NAME"}), Usual(d),
                                             Usual((tmp / "IDX").string()));
    ASSERT_TRUE(dict->CHECKALLINDEX());
    ASSERT_TRUE(fs::exists(tmp / "IDX" / "KUNDEN.CDX"));
    bool ok = false;
    std::shared_ptr<DBSERVER> s;
    EXPECT_TRUE(guarded([&] { s = OPENDICSERVER(dict, Symbol("kunden"), Usual(true), Usual(), ok); }));
    ASSERT_TRUE(ok && s && s->USED());
    EXPECT_EQ(s->INDEXORD(), 1);
    EXPECT_EQ(s->RECNO(), 5);   // "n95" is the smallest name
    // Through the framework's hook too (the help display's way).
    auto h = OPENDICSERVER(dict, Symbol("KUNDEN"), Usual(true), Usual());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->INDEXORD(), 1);

    bool recovered = false;
    ok = true;
    const bool completed = guarded([&] { OPENDICSERVER(dict, Symbol("FEHLT"), Usual(), Usual(), ok); });
    if (!completed) recovered = true;
    EXPECT_TRUE(recovered);
    EXPECT_FALSE(ok);
    EXPECT_EQ(OPENDICSERVER(dict, Symbol("FEHLT"), Usual(), Usual()), nullptr);
}

} // namespace

namespace {

// Without a driver or extension line the dictionary takes the tool's default
// driver, that of the program's tables: CDX, and index files named .CDX.
TEST(DictionaryTool, DumpsEntriesAndIndexEntries) {
    struct Case {
        const char* definition;
        const char* folders;
        const char* out;
    } cases[] = {
        {"/ Kunden\r\nEXT=CDX\r\nKUNDEN;DBFCDX;KUNDEN;NAME;UPPER(NAME);d\r\n", " D I",
         "TABLE \"D/KUNDEN.DBF\" \"DBFCDX\" \"KUNDEN\"\n"
         "  INDEX \"NAME\" \"UPPER(NAME)\" \"D\" \"\" \"I/KUNDEN.CDX\" \"KUNDEN\"\n"},
        {"A1;;A1;NAME;UPPER(NAME)\r\n", " D",
         "TABLE \"D/A1.DBF\" \"DBFCDX\" \"A1\"\n"
         "  INDEX \"NAME\" \"UPPER(NAME)\" \"\" \"\" \"D/A1.CDX\" \"A1\"\n"},
    };
    kvtest::TempDir tmp;
    for (const Case& c : cases) {
        kvtest::write_file(tmp / "K.DEF", c.definition);
        const auto r = kvtest::run(std::string(KV_KVTOOL) + " dict dump " + kvtest::shell_quote(tmp / "K.DEF") + c.folders);
        EXPECT_EQ(r.exit_code, 0) << c.definition;
        EXPECT_EQ(r.out, c.out) << c.definition;
    }
}

} // namespace
