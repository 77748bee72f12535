// The token rule and the framework's tooltip switch.
#include <gtest/gtest.h>

#include "forms/fwfunctions.h"
#include "forms/menustrings.h"
#include "platform/runtime/dispatch.h"

using namespace kv;

namespace {

// Checks how TOKENOF cuts a text at a delimiter and how ENABLEAPPBALLOONS keeps the tooltip
// switch. The switch test is one sequence: each call starts from the state the last one left,
// first without a frame window, then with a double that records what it is sent.
TEST(MenuStrings, TokenOf) {
    struct Case {
        std::string text, delim;
        uint32_t n;
        std::string expected;
    };
    // Tokens count from 1, and a number out of range gives the same empty text as an empty token.
    // In "xaaay" the delimiter "aa" is found at offsets 1 and 2, so token 2 would start at 3,
    // behind its own end, and is empty; token 3 starts at 4.
    const Case cases[] = {
        {"a,b,,d", ",", 0, ""}, {"a,b,,d", ",", 1, "a"}, {"a,b,,d", ",", 2, "b"},
        {"a,b,,d", ",", 3, ""}, {"a,b,,d", ",", 4, "d"}, {"a,b,,d", ",", 5, ""},
        {"abc", ",", 1, "abc"}, {"abc", ",", 2, ""},
        {"aXYbXYc", "XY", 1, "a"}, {"aXYbXYc", "XY", 2, "b"}, {"aXYbXYc", "XY", 3, "c"},
        {",a", ",", 1, ""}, {"a,", ",", 2, ""},
        {"abc", "", 1, "abc"}, {"abc", "", 2, ""},   // an empty delimiter cannot split
        {"xaaay", "aa", 1, "x"}, {"xaaay", "aa", 2, ""}, {"xaaay", "aa", 3, "y"},   // overlapping occurrences
        {"", ",", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TOKENOF(c.text, c.delim, c.n), c.expected) << c.text << " / " << c.delim << " / " << c.n;
}

// A frame window that counts its ENABLETOOLTIPS calls.
class FrameDouble : public Object {
public:
    FrameDouble() {
        static const bool once = [] {
            define_class("FRAMEDOUBLE").method<FrameDouble>("ENABLETOOLTIPS", [](FrameDouble& f, const Array& a) {
                f.calls.push_back(a.empty() ? Usual() : a[0]);
            });
            return true;
        }();
        (void)once;
    }
    const char* class_name() const override { return "FRAMEDOUBLE"; }
    std::vector<Usual> calls;
};

TEST(MenuStrings, TooltipSwitch) {
    EXPECT_FALSE(ENABLEAPPBALLOONS());
    // The answer is the state before the call.
    EXPECT_FALSE(ENABLEAPPBALLOONS(Usual(true)));
    EXPECT_TRUE(ENABLEAPPBALLOONS());
    EXPECT_TRUE(ENABLEAPPBALLOONS(Usual("x")));   // not a logic value: nothing changes
    EXPECT_TRUE(SETTOOLTIPSDEFAULT());
    EXPECT_TRUE(ENABLEAPPBALLOONS(Usual(false)));

    auto frame = std::make_shared<FrameDouble>();
    set_frame_window_object(frame);
    EXPECT_FALSE(ENABLEAPPBALLOONS(Usual(true)));
    ENABLEAPPBALLOONS();
    ENABLEAPPBALLOONS(Usual(1));
    // Only the call with a logic value reached the frame.
    ASSERT_EQ(frame->calls.size(), 1u);
    EXPECT_EQ(frame->calls[0], Usual(true));
    set_frame_window_object(nullptr);
    ENABLEAPPBALLOONS(Usual(false));
}

} // namespace
