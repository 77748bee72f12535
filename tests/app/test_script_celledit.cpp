// Cells edited in place in the real program and in kvtool browse: a typed
// key opens the editor, Return writes the cell, kvtool dbf dump shows it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "scriptrun.h"

namespace {

// FINDS.DBF: NAME C(10) "Amsel", NR N(5) 123.
std::string make_finds(const std::filesystem::path& dir) {
    const std::string path = (dir / "FINDS.DBF").string();
    kv::runtime().exclusive = false;
    EXPECT_TRUE(kv::DBCREATE(path, kv::Array{kv::Usual(kv::Array{"NAME", "C", 10, 0}), kv::Usual(kv::Array{"NR", "N", 5, 0})},
                             "DBFCDX"));
    kv::DBSERVER s(kv::Usual(path), kv::Usual(true), kv::Usual(false), kv::Usual("DBFCDX"));
    // The new row is committed, unlocked and the table closed before returning, because the tests
    // then open the file from other processes.
    s.APPEND();
    s.FIELDPUT(kv::Usual(1), kv::Usual("Amsel"));
    s.FIELDPUT(kv::Usual(2), kv::Usual(123));
    s.COMMIT();
    s.UNLOCK();
    s.CLOSE();
    return path;
}

// Gives one line per record: its number, then each field in quotes, with text padded to the field
// width and numbers without leading blanks.
std::string dump(const std::string& table) {
    return kvtest::run(std::string("'") + KV_KVTOOL + "' dbf dump " + kvtest::shell_quote(table)).out;
}

} // namespace

TEST_F(ScriptRun, GridCellEditedByTypingAndReturn) {
    kvtest::TempDir t;
    const std::string finds = make_finds(t.path());
    // RIGHT moves from NAME to NR. The typed key goes in front of the old value, so 5 turns 123
    // into 5123, which still fits N(5). After LEFT, x turns Amsel into xAmsel, padded with four
    // blanks to the ten of C(10).
    auto o = play("gridopen " + finds + "\ngridsend ENABLEEDIT:TRUE:TRUE,RIGHT\ntype 5\nkey Return\n"
                  "gridsend LEFT\ntype x\nkey Return\nquit\n");
    ASSERT_EQ(o.exit_code, 0) << o.snaps << o.stderr_text;
    EXPECT_EQ(dump(finds), "1   \"xAmsel    \" \"5123\"\n");
    EXPECT_EQ(o.boxes, "");
}

TEST_F(ScriptRun, KvtoolBrowseOpensTheCellEditorAndWritesTheCell) {
    kvtest::TempDir t;
    const std::string finds = make_finds(t.path());
    const std::string browse = std::string("QT_QPA_PLATFORM=offscreen '") + KV_KVTOOL + "' browse " +
                               kvtest::shell_quote(finds) + " --send ENABLEEDIT:TRUE:TRUE,RIGHT ";
    // This run ends with the editor still open. Without Enter the table must keep 123, and the
    // second run relies on that: it types 5 again and expects 5123.
    auto open = kvtest::run(browse + "--keys 5");
    ASSERT_EQ(open.exit_code, 0) << open.out;
    // The editor shows the number as a form's number field does, without the picture's blanks.
    EXPECT_NE(open.out.find("\neditor: \"5123\"\n"), std::string::npos) << open.out;
    EXPECT_EQ(dump(finds), "1   \"Amsel     \" \"123\"\n");
    auto written = kvtest::run(browse + "--keys 5,Enter");
    ASSERT_EQ(written.exit_code, 0) << written.out;
    // An editor line appears only while a cell is being edited, so its absence shows that Enter
    // closed the editor.
    EXPECT_EQ(written.out.find("editor:"), std::string::npos) << written.out;
    EXPECT_EQ(dump(finds), "1   \"Amsel     \" \"5123\"\n");
}

TEST(KvtoolBrowse, TheEmptyRowTakesAnEditOnlyWhileAppendingIsOn) {
    kvtest::TempDir t;
    const std::string finds = (t / "LEER.DBF").string();
    kv::runtime().exclusive = false;
    // No record is appended, so the browser has only the empty row to offer.
    ASSERT_TRUE(kv::DBCREATE(finds,
                             kv::Array{kv::Usual(kv::Array{"NAME", "C", 10, 0}), kv::Usual(kv::Array{"NR", "N", 5, 0}),
                                       kv::Usual(kv::Array{"FLAG", "L", 1, 0})},
                             "DBFCDX"));
    struct Case {
        const char* what;
        // Goes into the shell command unquoted, like the keys, so it must hold no blanks or shell
        // characters.
        const char* send;
        const char* keys;
        const char* dump;
    };
    // All cases share one table, so the one that appends must stay last: its record would show up
    // in the dumps of the others.
    const Case cases[] = {
        {"Enter, typing and Enter", "ENABLEEDIT:TRUE:TRUE", "Enter,x,Enter", ""},
        {"typing and Enter", "ENABLEEDIT:TRUE:TRUE", "x,Enter", ""},
        {"a logic key", "ENABLEEDIT:TRUE:TRUE,RIGHT,RIGHT", "j", ""},
        {"typing and Enter with appending on", "ENABLEEDIT:TRUE:TRUE,ENABLEAPPEND:TRUE", "x,Enter",
         "1   \"x         \" \"\" \"\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = kvtest::run(std::string("QT_QPA_PLATFORM=offscreen '") + KV_KVTOOL + "' browse " +
                                   kvtest::shell_quote(finds) + " --send " + c.send + " --keys " + c.keys);
        ASSERT_EQ(r.exit_code, 0) << r.out;
        // The logic key is sent without Enter, so an editor it had opened would still be reported
        // here.
        EXPECT_EQ(r.out.find("editor:"), std::string::npos) << r.out;
        EXPECT_EQ(dump(finds), c.dump);
    }
}
