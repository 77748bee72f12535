// The shell base: child windows, current child, toolbar controls, closing.
#include "platform/gui/datadialog.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "shell_fixture.h"

using namespace shelltest;

namespace {

// A child window that counts its destroy path and may refuse to leave the shell's list.
class Child : public kv::WINDOW {
public:
    // With unregisters false, the child closes but leaves its entry in the shell's list, so the
    // shell itself has to cope with the leftover.
    explicit Child(std::shared_ptr<kv::WINSHELL> shell, bool unregisters = true)
        : shell_(shell), unregisters_(unregisters) {
        set_widget(new QWidget);
    }
    const char* class_name() const override { return "TESTCHILD"; }
    // shared_from_this requires that the child is owned by a shared_ptr, which is why the tests
    // build it with make_shared. The entry is taken out before the base class closes the window,
    // and a shell that is already gone is skipped.
    void DESTROY() override {
        ++destroyed;
        if (unregisters_)
            if (auto s = shell_.lock()) s->UNREGISTERCHILD(shared_from_this());
        kv::WINDOW::DESTROY();
    }
    int destroyed = 0;

private:
    // Weak, because the shell's list refers to its children and a strong pointer back would form a
    // cycle.
    std::weak_ptr<kv::WINSHELL> shell_;
    bool unregisters_;
};

// A child whose closing question is answered "Abbrechen".
class Refusing : public Child {
public:
    using Child::Child;
    bool QUERYCLOSE(kv::EVENT&) override { return false; }
};

class Answering : public kv::WINDOW {
public:
    explicit Answering(bool answer) : answer(answer) { set_widget(new QWidget); }
    const char* class_name() const override { return "TESTANSWERING"; }
    bool answer;
    int requests = 0;
};

// The names must equal what class_name() returns, since the shell looks up children and their
// methods by registered class.
void register_test_windows() {
    kv::define_class("TESTCHILD", "WINDOW");
    kv::define_class("TESTANSWERING", "WINDOW").method<Answering>("SHELLREQUEST", [](Answering& w, const kv::Array& a) {
        ++w.requests;
        // True needs both the answer flag and SERVERSTATUS as first argument; the size is tested
        // before a[0] is read. Each call counts in requests, whatever it returns.
        return kv::Usual(w.answer && a.size() > 0 && a[0].str() == "SERVERSTATUS");
    });
    kv::define_class("TESTDATAWINDOW", "DATAWINDOW");
}

// Derives from plain WINDOW in C++; only its registration under DATAWINDOW makes SETCHILD accept
// it.
class DataWin : public kv::WINDOW {
public:
    const char* class_name() const override { return "TESTDATAWINDOW"; }
};

} // namespace

TEST_F(ShellTest, CloseAllChildWindowsEndsEvenWhenAChildStaysRegistered) {
    write_ini(ini_with("", "", {}));
    make_shell();
    register_test_windows();
    auto good = std::make_shared<Child>(shell);
    auto stubborn = std::make_shared<Child>(shell, false);
    // Registered first, so the child that never removes itself stands ahead of the good one and
    // must not block the loop.
    shell->REGISTERCHILD(stubborn);
    shell->REGISTERCHILD(good);
    EXPECT_TRUE(shell->CLOSEALLCHILDWINDOWS());
    EXPECT_TRUE(shell->child_list()->empty());
    EXPECT_FALSE(good->is_open());
    EXPECT_FALSE(stubborn->is_open());
}

TEST_F(ShellTest, CloseAllChildWindowsKeepsAChildThatRefusesAndReportsFalse) {
    write_ini(ini_with("", "", {}));
    make_shell();
    register_test_windows();
    auto first = std::make_shared<Child>(shell);
    auto refusing = std::make_shared<Refusing>(shell);
    auto last = std::make_shared<Child>(shell);
    shell->REGISTERCHILD(first).REGISTERCHILD(refusing).REGISTERCHILD(last);
    // Closing runs in registration order and stops at the first refusal: first is gone, while
    // refusing and last remain, which gives the size of 2 below.
    EXPECT_FALSE(shell->CLOSEALLCHILDWINDOWS());
    EXPECT_FALSE(first->is_open());
    EXPECT_TRUE(refusing->is_open());
    EXPECT_TRUE(last->is_open());
    ASSERT_EQ(shell->child_list()->size(), 2u);
    EXPECT_EQ(shell->child_list()->front().object(), refusing);
}

TEST_F(ShellTest, ChildListLookupAndCurrentChild) {
    write_ini(ini_with("", "", {}));
    make_shell();
    register_test_windows();
    auto a = std::make_shared<Child>(shell), b = std::make_shared<Child>(shell);
    // Duplicates are kept: a, a, b makes three entries, and one UNREGISTERCHILD removes a single
    // a. Two remain, and the lookup by class still finds a ahead of b.
    shell->REGISTERCHILD(a).REGISTERCHILD(a).REGISTERCHILD(b);
    shell->UNREGISTERCHILD(a);
    EXPECT_EQ(shell->child_list()->size(), 2u);
    EXPECT_EQ(shell->GETCHILD(kv::Symbol("TESTCHILD")), a);
    EXPECT_EQ(shell->GETCHILD(kv::Symbol("NOSUCHWINDOW")), nullptr);
    shell->UNREGISTERCHILD(std::make_shared<Child>(shell)); // not registered: nothing

    auto dw = std::make_shared<DataWin>();
    shell->SETCHILD(kv::Usual(dw));
    EXPECT_EQ(shell->CURRENTCHILD(), dw);
    // An empty value clears the current child.
    shell->SETCHILD(kv::Usual());
    EXPECT_EQ(shell->CURRENTCHILD(), nullptr);
    // The library's data dialog is a data window.
    auto dlg = std::make_shared<kv::DATADIALOG>(shell, "ADRESSE", false);
    shell->SETCHILD(kv::Usual(dlg));
    EXPECT_EQ(shell->CURRENTCHILD(), dlg);
    shell->SETCHILD(kv::Usual());
    dlg->DESTROY();

    // Anything but a data window is a type error for the handler.
    std::vector<long> codes;
    kv::set_error_handler([&](const kv::ErrorPtr& e) {
        codes.push_back(e->GENCODE);
        return kv::Usual(false);
    });
    // TESTCHILD is registered under WINDOW, not DATAWINDOW, so the call raises the type error and
    // the current child stays empty.
    shell->SETCHILD(kv::Usual(a));
    // The handler refers to the local codes, so it is removed before that goes out of scope.
    kv::set_error_handler(nullptr);
    EXPECT_EQ(codes, std::vector<long>{kv::EG_DATATYPE});
    EXPECT_EQ(shell->CURRENTCHILD(), nullptr);
}

TEST_F(ShellTest, WindowNotOpenAsksTheChildrenOfTheClass) {
    write_ini(ini_with("", "", {}));
    make_shell();
    register_test_windows();
    auto no = std::make_shared<Answering>(false), yes = std::make_shared<Answering>(true);
    auto plain = std::make_shared<Child>(shell);
    shell->REGISTERCHILD(no).REGISTERCHILD(yes).REGISTERCHILD(plain);
    // The child answering false is asked first and passed over for the next of its class; symbol
    // and string name the class equally well.
    EXPECT_EQ(shell->WINDOWNOTOPEN(kv::Usual(kv::Symbol("TESTANSWERING")), kv::Usual(1)), yes);
    EXPECT_EQ(shell->WINDOWNOTOPEN(kv::Usual("TESTANSWERING"), kv::Usual(1)), yes);
    // TESTCHILD has no SHELLREQUEST method, which yields null without a box.
    EXPECT_EQ(shell->WINDOWNOTOPEN(kv::Usual(kv::Symbol("TESTCHILD")), kv::Usual(1)), nullptr);
    shell->UPDATEALL(kv::Usual(5));
    // Two lookups of its class plus one UPDATEALL make three; the TESTCHILD lookup does not reach
    // it.
    EXPECT_EQ(no->requests, 3);
    EXPECT_TRUE(boxes.empty());
    // A number names no class, so the result is null and an alert appears.
    EXPECT_EQ(shell->WINDOWNOTOPEN(kv::Usual(12), kv::Usual()), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Alert");
    EXPECT_EQ(boxes[0].text, "<WindowNotOpen => Unbekannter Parameter uWindow>");
}

TEST_F(ShellTest, ClosingTheShellRunsEachChildsDestroyPathFirst) {
    write_ini(ini_with("", "", {}));
    make_shell();
    shell->SHOW();
    register_test_windows();
    auto registered = std::make_shared<Child>(shell);
    auto in_area = std::make_shared<Child>(shell, false);
    shell->REGISTERCHILD(registered);
    shell->add_child(registered->HANDLE());
    // This child is only in the shell's window area, not in its list, so closing must find it by
    // that route too.
    shell->add_child(in_area->HANDLE());
    answers = {kv::IDNO};
    shell->QUERYBEENDEN();
    EXPECT_TRUE(shell->is_open());
    EXPECT_EQ(registered->destroyed, 0);
    answers = {kv::IDYES};
    shell->MENU()->fire(14965);
    EXPECT_FALSE(shell->is_open());
    // Present in both the list and the area, yet its destroy path may run only once.
    EXPECT_EQ(registered->destroyed, 1);
    EXPECT_EQ(in_area->destroyed, 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "KORVAN - Wirbeltiere Version 2.1");
    EXPECT_EQ(boxes[1].text, "Programm wirklich beenden");
    // MB_DEFBUTTON2 makes No the default button, so a bare Enter does not end the program.
    EXPECT_EQ(boxes[1].style, kv::MB_YESNO | kv::MB_ICONQUESTION | kv::MB_DEFBUTTON2);
}
