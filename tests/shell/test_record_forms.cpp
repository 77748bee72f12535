// Record forms under the main shell: registered as children from creation to
// destruction, the current child while active.
#include "forms/dtawindow.h"
#include "shell/programclasses.h"
#include "shell_fixture.h"

using namespace shelltest;

namespace {

long occurrences(const kv::Array& list, const kv::ObjectPtr& o) {
    long n = 0;
    for (const kv::Usual& u : list) n += u.is_object() && u.object() == o;
    return n;
}

TEST_F(ShellTest, RecordFormsRegisterWithTheShellAndBecomeItsCurrentChild) {
    kv::register_program_classes();
    write_ini(ini_with("", "", {}));
    make_shell();
    shell->SHOW();
    auto a = kv::make_form<kv::DTAWINDOW>(shell, "FORMA");
    auto b = kv::make_form<kv::DTAWINDOW>(shell, "FORMB");
    EXPECT_EQ(occurrences(*shell->child_list(), a), 1);
    EXPECT_EQ(occurrences(*shell->child_list(), b), 1);

    a->SHOW();
    EXPECT_EQ(shell->CURRENTCHILD(), kv::ObjectPtr(a));
    b->SHOW();
    EXPECT_EQ(shell->CURRENTCHILD(), kv::ObjectPtr(b));
    // Another data window becoming active clears the current child.
    auto plain = std::make_shared<kv::DATAWINDOW>(shell, "PLAIN");
    plain->SHOW();
    EXPECT_FALSE(shell->CURRENTCHILD());

    a->DESTROY();
    EXPECT_EQ(occurrences(*shell->child_list(), a), 0);
    EXPECT_EQ(occurrences(*shell->child_list(), b), 1);

    // An owner without REGISTERCHILD: no registration anywhere, a quiet destroy.
    const std::size_t before = shell->child_list()->size();
    auto loose = kv::make_form<kv::DTAWINDOW>(plain, "LOSE");
    EXPECT_EQ(shell->child_list()->size(), before);
    loose->DESTROY();
    b->DESTROY();
    plain->DESTROY();
}

} // namespace
