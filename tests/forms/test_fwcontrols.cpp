// Validation of a control through its field spec; the frame window and the
// focus brushes.
#include <QKeyEvent>
#include <QWidget>
#include <QApplication>
#include <gtest/gtest.h>

#include "forms/fwfunctions.h"
#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/fieldspec.h"

using namespace kv;

namespace {

// A form with the two flags the validation sets.
class TestOwner : public DIALOGWINDOW {
public:
    // Registration runs inside the initializer of a function-local static, so it happens with the
    // first TestOwner and is skipped for later ones. The two handlers take the flag from the first
    // element of the argument array, so a call with an empty array would break them.
    TestOwner() {
        static const bool once = [] {
            define_class("TESTOWNER", "DIALOGWINDOW")
                .assign<TestOwner>("__SETVALIDMODE", [](TestOwner& o, const Array& a) { o.valid_mode = a[0].logic(); })
                .assign<TestOwner>("__LNORETURNEVAL", [](TestOwner& o, const Array& a) { o.no_return_eval = a[0].logic(); });
            return true;
        }();
        (void)once;
    }
    // Repeats the string given to define_class above; the two have to change together.
    const char* class_name() const override { return "TESTOWNER"; }
    bool valid_mode = false;
    bool no_return_eval = false;
};

class FwValidate : public ::testing::Test {
protected:
    void SetUp() override {
        owner = std::make_shared<TestOwner>();
        control = std::make_shared<FIXEDTEXT>(owner.get(), 100, POINT{10, 10}, DIMENSION{80, 20});
        spec = std::make_shared<FIELDSPEC>("NAME", "C", 10);
        control->FIELDSPEC(spec);
        control->VALUE(Usual("abc"));
        // The block captures the fixture, so the spec must not run it after the fixture is gone.
        // It copies the owner's flag during the call because the flag is back to false once
        // VALIDATEBYFIELDSPEC returns, and a test could not see it then.
        spec->SETVALIDATION(Usual(CodeBlock([this](const Array& a) {
                                         ++calls;
                                         mode_inside = owner->valid_mode;
                                         seen_value = a.empty() ? Usual() : a[0];
                                         return Usual(pass);
                                     })),
                                     make_hyperlabel("NAMEFALSCH", "", "Name ungültig"));
    }

    std::shared_ptr<TestOwner> owner;
    std::shared_ptr<FIXEDTEXT> control;
    FieldSpecPtr spec;
    int calls = 0;
    bool pass = true;
    bool mode_inside = false;
    Usual seen_value;
};

TEST_F(FwValidate, DisabledOrWithoutFieldSpecPassesUnchecked) {
    control->DISABLE();
    EXPECT_FALSE(ISCONTROLENABLED(*control));
    // From here the block would answer FALSE if it ran, so each TRUE below shows that the check
    // was skipped, which the zero in calls confirms.
    pass = false;
    EXPECT_TRUE(VALIDATEBYFIELDSPEC(*control, true));
    control->ENABLE();
    EXPECT_TRUE(ISCONTROLENABLED(*control));
    control->FIELDSPEC(nullptr);
    EXPECT_TRUE(VALIDATEBYFIELDSPEC(*control, true));
    EXPECT_EQ(calls, 0);
    // A plain control has no field spec at all.
    FIXEDTEXT plain(owner.get(), 101, POINT{10, 40}, DIMENSION{80, 20});
    EXPECT_TRUE(VALIDATEBYFIELDSPEC(plain, true));
}

TEST_F(FwValidate, ForcedFailureKeepsTheStatusForTheCaller) {
    pass = false;
    EXPECT_FALSE(VALIDATEBYFIELDSPEC(*control, true));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen_value, Usual("abc"));
    EXPECT_TRUE(mode_inside);
    EXPECT_FALSE(owner->valid_mode);
    ASSERT_TRUE(spec->STATUS());
    EXPECT_EQ(spec->STATUS()->NAME(), "NAMEFALSCH");

    // Pending and not forced: no check, the status goes, the control may be left.
    EXPECT_TRUE(VALIDATEBYFIELDSPEC(*control, false));
    // Still 1: the TRUE came from the pending status, not from a second run of the block, which
    // would have failed again.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(spec->STATUS());
}

TEST_F(FwValidate, UnforcedFailureClearsTheStatusAtOnce) {
    pass = false;
    EXPECT_FALSE(VALIDATEBYFIELDSPEC(*control, false));
    EXPECT_FALSE(spec->STATUS());
    // No status is left pending by the first failure, so this call runs the block again and calls
    // reaches 2.
    pass = true;
    EXPECT_TRUE(VALIDATEBYFIELDSPEC(*control, false));
    EXPECT_EQ(calls, 2);
}

TEST_F(FwValidate, ReturnHeldDownMarksTheOwner) {
    EXPECT_TRUE(VALIDATEBYFIELDSPEC(*control, false));
    EXPECT_FALSE(owner->no_return_eval);
    // The keys go to a bare widget unrelated to the control or its owner, so the press has to be
    // noticed for the whole application. sendEvent delivers before it returns, so Return counts as
    // down during the next validation.
    QWidget target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
    EXPECT_TRUE(VALIDATEBYFIELDSPEC(*control, false));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&target, &release);
    EXPECT_TRUE(owner->no_return_eval);
}

TEST(FwFrame, NoFrameWindowUnlessOneSetsItself) {
    EXPECT_EQ(FRAMEWINDOWOBJECT(), nullptr);
    auto frame = std::make_shared<Object>();
    set_frame_window_object(frame);
    EXPECT_EQ(FRAMEWINDOWOBJECT(), frame);
    // The frame object is global state; left set, it would break the null check at the top when
    // tests are repeated in one process.
    set_frame_window_object(nullptr);
    EXPECT_EQ(FRAMEWINDOWOBJECT(), nullptr);
}

TEST(FwFrame, FocusColourTableIsBuiltOnce) {
    const auto& table = FOCUSCOLOURTABLE();
    // Compares addresses: an equal copy would not pass.
    EXPECT_EQ(&table, &FOCUSCOLOURTABLE());
    // Expected colours in table order. The loop is bounded by the table's size, so this array
    // needs at least as many entries. White stands at both 0 and 3, yet those must be separate
    // objects.
    const int constants[] = {COLORWHITE, COLORGREEN, COLORYELLOW, COLORWHITE};
    for (std::size_t i = 0; i < table.size(); ++i) {
        ASSERT_TRUE(table[i]) << i;
        EXPECT_EQ(table[i]->color(), COLOR(constants[i]).qcolor()) << i;
    }
    // Four objects, the same for every caller.
    EXPECT_NE(table[0], table[3]);
    EXPECT_EQ(FOCUSCOLOURTABLE()[2], table[2]);
}

} // namespace
