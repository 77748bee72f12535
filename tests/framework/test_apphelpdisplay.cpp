// The help display over a table of topics: file mode, the question and the
// error box for a missing topic, the memo editor's hand-over, writes under
// locks, the held and the request's own server, and the busy guard.
#include <gtest/gtest.h>

#include <cstdlib>

#include "forms/fwfunctions.h"
#include "framework/apphelpdisplay.h"
#include "framework/frameworkhooks.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/window.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "support/tempdir.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

struct MemoCall {
    std::string caption, text;
    bool editable;
    std::vector<std::string> captions;
};

class AppHelp : public ::testing::Test {
protected:
    void SetUp() override {
        // These settings belong to the whole process, so each test sets the values it needs.
        runtime().exclusive = false;
        runtime().deleted_hidden = true;
        table = (tmp / "HELP.DBF").string();
        index = (tmp / "HELP.CDX").string();
        ASSERT_TRUE(DBCREATE(table, Array{Array{"KEY", "C", 30, 0}, Array{"TEXT", "M", 10, 0}}, "DBFCDX"));
        {
            DBSERVER s(Usual(table), Usual(false), Usual(false), Usual("DBFCDX"));
            // The order is built on UPPER(KEY) because SHOW searches with an upper-cased key.
            ASSERT_TRUE(s.CREATEORDER(Usual("KEY"), Usual(index), Usual("UPPER(KEY)")));
        }
        set_beep_hook([this](unsigned) { ++beeps; });
        set_box_answerer([this](const BoxRequest& r) {
            boxes.push_back(r.caption + "\t" + r.text + "\t" + std::to_string(r.style));
            // Replies are used up from the front, one per box; a box with none left gets 7.
            const unsigned reply = answers.empty() ? 7u : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            return reply;
        });
        set_error_handler([](const ErrorPtr&) { return Usual(false); });
        auto& h = framework_hooks();
        h.open_db_server = [this](const std::string& file, const Usual& shared, const Usual& ro) {
            // Counted before the failure switch, so a failed open counts as well.
            ++opens;
            EXPECT_EQ(shared, Usual(false));
            EXPECT_EQ(ro, Usual(false));
            if (fail_open) return std::shared_ptr<DBSERVER>();
            return std::make_shared<DBSERVER>(Usual(file), shared, ro, Usual("DBFCDX"));
        };
        h.memo_edit = [this](WINDOW* owner, const std::string& caption, const std::string& text, bool editable,
                             bool& changed, const std::vector<std::string>& captions) {
            EXPECT_EQ(owner, nullptr);
            memo_calls.push_back({caption, text, editable, captions});
            // Runs while SHOW is still waiting for the editor, which is how a test makes a second
            // request in the middle of the first.
            if (on_memo) on_memo();
            // An empty memo_answer stands for an editor closed without a change, so this hook
            // cannot play a user who clears the text.
            changed = !memo_answer.empty();
            return changed ? memo_answer : text;
        };
    }
    void TearDown() override {
        // The hooks hold a pointer to this fixture and must be gone before it is.
        framework_hooks() = FrameworkHooks();
        set_box_answerer(nullptr);
        set_beep_hook(nullptr);
        set_error_handler(nullptr);
    }
    // Given a table and an index file, the display opens its own server through the hook for a
    // request, instead of using one of the caller.
    std::shared_ptr<APPHELPDISPLAY> table_display(bool editable) {
        return std::make_shared<APPHELPDISPLAY>(Usual(Array{Usual(table), Usual(index)}), Usual("KEY"),
                                                Usual("TEXT"), Usual(editable));
    }
    std::shared_ptr<DBSERVER> open_shared() {
        return std::make_shared<DBSERVER>(Usual(table), Usual(true), Usual(false), Usual("DBFCDX"));
    }
    void add_topic(const std::string& key, const std::string& text) {
        auto s = open_shared();
        // Without the index set, the new key would not enter the order that SHOW searches.
        s->SETINDEX(Usual(index));
        s->APPEND();
        s->FIELDPUT(Usual("KEY"), Usual(key));
        s->FIELDPUT(Usual("TEXT"), Usual(text));
        s->COMMIT();
        // A lock left on the topic would keep the display from writing it.
        s->UNLOCK();
    }

    kvtest::TempDir tmp;
    std::string table, index;
    int beeps = 0, opens = 0;
    bool fail_open = false;
    std::vector<std::string> boxes;
    std::vector<unsigned> answers;
    std::vector<MemoCall> memo_calls;
    std::string memo_answer;
    std::function<void()> on_memo;
};

TEST_F(AppHelp, FileModeShowsThePageOfTheUpperCasedKey) {
    const fs::path log = tmp / "help.log";
    setenv("KORVAN_HELPLOG", log.c_str(), 1);
    APPHELPDISPLAY help(Usual("korvan.hlp"));
    EXPECT_TRUE(help.file_mode());
    help.SHOW(Usual(Symbol("IndexSuchen")));
    unsetenv("KORVAN_HELPLOG");
    EXPECT_EQ(kvtest::read_file(log), "INDEXSUCHEN\n");
    // The page kvtool names for the topic, in any case; it lies in the help folder beside the programs.
    const auto page = kvtest::run(std::string(KV_KVTOOL) + " help page IndexSuchen").out;
    EXPECT_EQ(kvtest::run(std::string(KV_KVTOOL) + " help page indexsuchen").out, page);
    // The printed page ends in a line break, which is cut off first. Both paths are brought to
    // canonical form, so a different spelling of the same folder does not matter.
    EXPECT_EQ(fs::weakly_canonical(help.current_page()).string() + "\n", fs::weakly_canonical(page.substr(0, page.size() - 1)).string() + "\n");
    // The logged key is upper case, but the page keeps the spelling of its file.
    EXPECT_EQ(help.current_page().filename(), "IndexSuchen.html");
    // A topic without a page of its own leads to the contents page.
    EXPECT_EQ(fs::path(kvtest::run(std::string(KV_KVTOOL) + " help page Nichtda").out).stem(), "Contens");
    // In file mode no table is opened.
    EXPECT_EQ(opens, 0);
    help.DESTROY();
}

TEST_F(AppHelp, MissingTopicAnsweredYesIsWrittenAndTheServerClosed) {
    auto help = table_display(true);
    answers = {BOXREPLY_YES};
    memo_answer = "abc";
    help->SHOW(Usual(Symbol("Kunden")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Keinen Hilfeeintrag gefunden!\tNeuen Hilfeeintrag erzeugen?\t68");
    EXPECT_EQ(beeps, 1);
    ASSERT_EQ(memo_calls.size(), 1u);
    EXPECT_EQ(memo_calls[0].caption, "Hilfe zu KUNDEN");
    EXPECT_EQ(memo_calls[0].text, "");
    EXPECT_TRUE(memo_calls[0].editable);
    EXPECT_EQ(memo_calls[0].captions, (std::vector<std::string>{"&Bearb.", "&Ende", "&Sichern", "&Verwerf."}));
    // Once the topic is written the display lets go of the server it opened; the kvtool calls
    // below need the table free.
    EXPECT_EQ(help->HELPSERVER(), nullptr);

    const auto dump = kvtest::run(std::string(KV_KVTOOL) + " dbf dump " + table);
    // KEY is 30 characters wide, so the six letters are followed by 24 blanks.
    EXPECT_EQ(dump.out, "1   \"KUNDEN                        \" \"abc\"\n");
    // Another process can lock record 1 only if SHOW released its own lock.
    EXPECT_EQ(kvtest::run(std::string(KV_KVTOOL) + " dbf lock " + table + " 1 0").exit_code, 0);
}

TEST_F(AppHelp, MissingTopicAnsweredNoWritesNothingAndKeepsTheServer) {
    auto help = table_display(true);
    answers = {BOXREPLY_NO, BOXREPLY_NO};
    help->SHOW(Usual("Kunden"));
    EXPECT_TRUE(memo_calls.empty());
    // After a No the server is kept, unlike after a finished request. The second SHOW therefore
    // asks again but does not open again.
    ASSERT_NE(help->HELPSERVER(), nullptr);
    EXPECT_EQ(help->HELPSERVER()->LASTREC(), 0);
    help->SHOW(Usual("Kunden"));
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(boxes.size(), 2u);
    help->DESTROY();
    EXPECT_EQ(help->HELPSERVER(), nullptr);
    EXPECT_EQ(open_shared()->LASTREC(), 0);
}

TEST_F(AppHelp, NotEditableMissingTopicShowsTheErrorBox) {
    auto help = table_display(false);
    help->SHOW(Usual("Kunden"));
    // The box text is in code page 1252, where the umlaut is the single byte FC.
    EXPECT_EQ(boxes, (std::vector<std::string>{"\tKeine Hilfe verf\xfc" "gbar!\t16"}));
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(memo_calls.empty());
}

TEST_F(AppHelp, ExistingTopicUnchangedLeavesTheTableAndASecondRequestIsIgnored) {
    add_topic("KUNDEN", "Kundenliste");
    // The memo text lives in the FPT file beside the table, so both files are compared; equal
    // bytes show that nothing was written.
    const std::string before = kvtest::read_file(table) + kvtest::read_file(tmp / "HELP.FPT");
    auto help = table_display(true);
    // If the busy guard let this request through, the editor hook would call SHOW again without
    // end.
    on_memo = [&] { help->SHOW(Usual("Kunden")); };
    help->SHOW(Usual("kunden"));
    ASSERT_EQ(memo_calls.size(), 1u);
    EXPECT_EQ(memo_calls[0].text, "Kundenliste");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(kvtest::read_file(table) + kvtest::read_file(tmp / "HELP.FPT"), before);
}

TEST_F(AppHelp, ChangedTopicIsWrittenUnderALockThatIsReleased) {
    add_topic("KUNDEN", "alt");
    auto help = table_display(true);
    memo_answer = "neu";
    help->SHOW(Usual("KUNDEN"));
    auto s = open_shared();
    s->GOTO(1);
    EXPECT_EQ(s->FIELDGET(Usual("TEXT")), Usual("neu"));
    // A lock through a second handle succeeds only when the display's own is gone.
    EXPECT_TRUE(s->RLOCK(Usual(1)));
}

TEST_F(AppHelp, ButtonCaptionsReplaceOnlyTheGivenOnes) {
    auto help = table_display(false);
    add_topic("KUNDEN", "x");
    // An empty element keeps the caption at its place, and so does a list that ends early: of the
    // four only the second changes.
    help->BUTTONCAPTION(Array{Usual(), Usual("&Zu")});
    help->SHOW(Usual("KUNDEN"));
    ASSERT_EQ(memo_calls.size(), 1u);
    EXPECT_EQ(memo_calls[0].captions, (std::vector<std::string>{"&Bearb.", "&Zu", "&Sichern", "&Verwerf."}));
    EXPECT_FALSE(memo_calls[0].editable);
}

TEST_F(AppHelp, FailedOpenBreaksToTheRaiserOrEndsTheRequest) {
    fail_open = true;
    auto help = table_display(true);
    // Inside guarded the failed open breaks out of SHOW, and guarded answers FALSE for a body that
    // was broken off.
    EXPECT_FALSE(guarded([&] { help->SHOW(Usual("KUNDEN")); }));
    help->SHOW(Usual("KUNDEN"));  // no guarded scope: nothing shown, nothing raised
    EXPECT_EQ(opens, 2);          // busy was never set: each request opens anew
    EXPECT_TRUE(memo_calls.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AppHelp, OtherSources) {
    // Fewer than two elements: never shows anything.
    APPHELPDISPLAY none(Usual(Array{Usual(table)}), Usual("KEY"), Usual("TEXT"), Usual(true));
    none.SHOW(Usual("KUNDEN"));
    EXPECT_EQ(opens, 0);
    EXPECT_FALSE(none.file_mode());

    // A server of the caller is held and used, and closed only by DESTROY.
    add_topic("KUNDEN", "x");
    auto server = open_shared();
    // The display receives no index file with a ready server, so the caller sets the order.
    server->SETINDEX(Usual(index));
    APPHELPDISPLAY held(Usual(server), Usual("KEY"), Usual("TEXT"));
    held.SHOW(Usual("kunden"));
    EXPECT_EQ(memo_calls.size(), 1u);
    // A server the display opened itself would be gone by now; the caller's stays.
    EXPECT_EQ(held.HELPSERVER(), server);
    EXPECT_TRUE(server->USED());
    held.DESTROY();
    EXPECT_FALSE(server->USED());

    // A dictionary and an alias go to the dictionary's open.
    Symbol asked;
    framework_hooks().open_dic_server = [&](const ObjectPtr&, Symbol alias, const Usual&, const Usual&) {
        asked = alias;
        auto s = open_shared();
        s->SETINDEX(Usual(index));
        return s;
    };
    APPHELPDISPLAY dic(Usual(Array{Usual(std::make_shared<Object>()), Usual(Symbol("HILFE"))}), Usual("KEY"),
                       Usual("TEXT"));
    dic.SHOW(Usual("KUNDEN"));
    EXPECT_EQ(asked, Symbol("HILFE"));
    // The count goes on from the held display: one call there, one here.
    EXPECT_EQ(memo_calls.size(), 2u);
    EXPECT_EQ(dic.HELPSERVER(), nullptr);
}

TEST_F(AppHelp, AppendAfterAnotherAppendUnlocksOurRecordOnly) {
    add_topic("A", "a");
    auto s = open_shared();
    s->CONCURRENCYCONTROL(CCNONE);
    s->GOBOTTOM();
    s->SKIP(1);  // stands on the end, number 2
    // The other handle takes number 2, the one s would expect for its own append, so the new
    // record of s becomes 3. An unlock by the expected number would miss record 3 and leave it
    // locked.
    auto other = open_shared();
    ASSERT_TRUE(other->APPEND());  // record 2, locked by the other handle
    other->FIELDPUT(Usual("KEY"), Usual("FREMD"));
    other->COMMIT();
    ASSERT_TRUE(other->RLOCK(Usual(2)));
    ASSERT_TRUE(APPENDFIELDSLOCKED(*s, Array{Usual(Array{Usual("KEY"), Usual("NEU")})}, false));
    EXPECT_EQ(s->RECNO(), 3);
    auto third = open_shared();
    EXPECT_TRUE(third->RLOCK(Usual(3)));
    // Record 2 is still locked by the other handle; the append must not have touched that lock.
    EXPECT_FALSE(third->RLOCK(Usual(2)));
}

TEST_F(AppHelp, CreatedAndShownByName) {
    // create_instance finds the class by its name, so it has to be registered first.
    register_framework_help_classes();
    add_topic("KUNDEN", "x");
    ObjectPtr o = create_instance("APPHELPDISPLAY", Array{Usual(Array{Usual(table), Usual(index)}), Usual("KEY"),
                                                         Usual("TEXT"), Usual(false)});
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(is_instance_of(*o, "HELPDISPLAY"));
    send(*o, "SHOW", Array{Usual(Symbol("KUNDEN"))});
    EXPECT_EQ(memo_calls.size(), 1u);
    EXPECT_TRUE(ivar_get(*o, "HELPSERVER").is_nil());
}

} // namespace
