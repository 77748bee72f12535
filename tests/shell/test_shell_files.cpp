// Members the file-set library attaches to the shell window by name.
#include "files/basestruct.h"
#include "files/filesclasses.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"
#include "shell_fixture.h"

using namespace shelltest;
using kv::Usual;

TEST_F(ShellTest, LayoutsAndTheStructureCheckAreShellMembersByName) {
    write_ini(ini_with("", "", {}));
    // As at start: the shell's own members first, the later libraries' after them.
    kv::register_shell_classes();
    kv::register_files_classes();
    make_shell();

    const Usual melvos = kv::send(*shell, "GETBASESTRUCT", {Usual("MELVOS")});
    ASSERT_TRUE(melvos.is_array());
    EXPECT_EQ(melvos.array()->size(), 26u);
    EXPECT_TRUE(kv::send(*shell, "GETBASESTRUCT", {Usual("KORVAN ")}).is_nil());

    const std::string table = (tmp.path() / "ALT.DBF").string();
    ASSERT_TRUE(kv::DBCREATE(table, *melvos.array(), "DBFNTX"));
    EXPECT_EQ(kv::send(*shell, "CHECKDBSTRUCTURE", {Usual(table), Usual("MELVOS")}).integer(), 26);
    EXPECT_EQ(kv::send(*shell, "CHECKDBSTRUCTURE", {Usual(table), Usual("KORVAN_KVL")}).integer(), 0);
    EXPECT_TRUE(boxes.empty());
}
