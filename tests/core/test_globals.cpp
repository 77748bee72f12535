#include <gtest/gtest.h>

#include <memory>

#include "core/globals.h"

namespace {

using kv::Symbol;
using kv::Usual;

// Stand-ins for the GUI library's drawing objects: they count their destruction.
struct Counted : kv::Object {
    explicit Counted(const char* cls) : cls_(cls) {}
    const char* class_name() const override { return cls_; }
    void DESTROY() override { ++destroyed; }
    int destroyed = 0;
    const char* cls_;
};
// A subclass of the brush class: its own class name differs.
struct FocusBrush : Counted {
    FocusBrush() : Counted("FOCUSBRUSH") {}
    bool is_instance_of(std::string_view cls) const override { return cls == "BRUSH" || cls == "FOCUSBRUSH"; }
};

class Globals : public ::testing::Test {
protected:
    void SetUp() override { kv::AXITGLOBAL(); }
    void TearDown() override { kv::AXITGLOBAL(); }
};

TEST_F(Globals, UnsetKeyReadsAsNil) {
    EXPECT_TRUE(kv::GETGLOBAL("OPENPATH").is_nil());
    // A NIL value cannot be told apart from an absent key.
    kv::ADDGLOBAL("KARTENPATH", Usual());
    EXPECT_TRUE(kv::GETGLOBAL("KARTENPATH").is_nil());
}

TEST_F(Globals, AddReturnsNewValueOrOldOne) {
    EXPECT_EQ(kv::ADDGLOBAL("DATENPATH", "C:\\ALT").str(), "C:\\ALT");  // new key: the value stored
    EXPECT_EQ(kv::ADDGLOBAL("DATENPATH", "C:\\NEU").str(), "C:\\ALT");  // present: the old value
    EXPECT_EQ(kv::GETGLOBAL("DATENPATH").str(), "C:\\NEU");
    EXPECT_EQ(kv::SETGLOBAL("datenpath", "D:\\X").str(), "C:\\NEU");    // keys are symbols: case does not matter
    EXPECT_EQ(kv::GETGLOBAL(Symbol("DATENPATH")).str(), "D:\\X");
    // Still one entry: removing it leaves none behind.
    kv::FUNGLOBAL(Symbol("DATENPATH"), Usual(), Symbol("KILL"));
    EXPECT_TRUE(kv::GETGLOBAL("DATENPATH").is_nil());
}

TEST_F(Globals, ReplacingADrawingObjectDoesNotDestroyIt) {
    auto font = std::make_shared<Counted>("FONT");
    kv::ADDGLOBAL("EDITFONT", font);
    kv::SETGLOBAL("EDITFONT", std::make_shared<Counted>("FONT"));
    EXPECT_EQ(font->destroyed, 0);
}

TEST_F(Globals, AxitDestroysOnlyFontsBrushesDrawingObjectsAndHelpDisplays) {
    auto font = std::make_shared<Counted>("FONT");
    auto b1 = std::make_shared<Counted>("BRUSH");
    auto b2 = std::make_shared<Counted>("BRUSH");
    auto draw = std::make_shared<Counted>("DRAWOBJECT");
    auto help = std::make_shared<Counted>("HELPDISPLAY");
    auto ini = std::make_shared<Counted>("INIFILE");
    auto sub = std::make_shared<FocusBrush>();
    kv::ADDGLOBAL("EDITFONT", font);
    kv::ADDGLOBAL("BRUSHFOCUS", b1);
    kv::ADDGLOBAL("BRUSHNOTFOCUS", b2);
    kv::ADDGLOBAL("DRAW", draw);
    kv::ADDGLOBAL("HELP", help);
    kv::ADDGLOBAL("OINI", ini);
    kv::ADDGLOBAL("BRUSHGOTFOCUS", sub);
    kv::ADDGLOBAL("REFLIST", kv::Array{Usual("a.dbf")});
    kv::ADDGLOBAL("DATENPATH", "C:\\DATEN");

    EXPECT_TRUE(kv::AXITGLOBAL().is_nil());
    EXPECT_EQ(font->destroyed, 1);
    EXPECT_EQ(b1->destroyed, 1);
    EXPECT_EQ(b2->destroyed, 1);
    EXPECT_EQ(draw->destroyed, 1);
    EXPECT_EQ(help->destroyed, 1);
    EXPECT_EQ(ini->destroyed, 0);
    EXPECT_EQ(sub->destroyed, 0);  // subclass of the brush class: not destroyed
    for (const char* k : {"EDITFONT", "OINI", "REFLIST", "DATENPATH"}) EXPECT_TRUE(kv::GETGLOBAL(k).is_nil()) << k;

    kv::AXITGLOBAL();  // a second one does nothing
    EXPECT_EQ(font->destroyed, 1);
}

TEST_F(Globals, KillRemovesAndDestroys) {
    auto brush = std::make_shared<Counted>("BRUSH");
    auto sub = std::make_shared<FocusBrush>();
    kv::ADDGLOBAL("A", 1);
    kv::ADDGLOBAL("B", brush);
    kv::ADDGLOBAL("C", sub);
    kv::ADDGLOBAL("D", 4);

    Usual old = kv::FUNGLOBAL(Symbol("B"), Usual(), Symbol("KILL"));
    EXPECT_EQ(old.object(), brush);  // the old value, now destroyed
    EXPECT_EQ(brush->destroyed, 1);
    kv::FUNGLOBAL(Symbol("C"), Usual(), Symbol("KILL"));
    EXPECT_EQ(sub->destroyed, 0);
    EXPECT_TRUE(kv::FUNGLOBAL(Symbol("X"), Usual(), Symbol("KILL")).is_nil());

    // The others keep their values and their order: a new key comes last.
    EXPECT_EQ(kv::GETGLOBAL("A").num(), 1);
    EXPECT_EQ(kv::GETGLOBAL("D").num(), 4);
    EXPECT_TRUE(kv::GETGLOBAL("B").is_nil());
}

TEST_F(Globals, AxitVisitsEntriesInOrderAfterAKill) {
    // Destruction follows the list order; a removed middle entry closes the gap.
    std::vector<std::string> order;
    struct Logged : kv::Object {
        Logged(std::vector<std::string>& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
        const char* class_name() const override { return "FONT"; }
        void DESTROY() override { log_.push_back(tag_); }
        std::vector<std::string>& log_;
        std::string tag_;
    };
    kv::ADDGLOBAL("F1", std::make_shared<Logged>(order, "1"));
    kv::ADDGLOBAL("F2", std::make_shared<Logged>(order, "2"));
    kv::ADDGLOBAL("F3", std::make_shared<Logged>(order, "3"));
    kv::FUNGLOBAL(Symbol("F2"), Usual(), Symbol("KILL"));
    kv::ADDGLOBAL("F4", std::make_shared<Logged>(order, "4"));
    kv::AXITGLOBAL();
    EXPECT_EQ(order, (std::vector<std::string>{"2", "1", "3", "4"}));
}

TEST(IsInstanceInList, ComparesTheOwnClassName) {
    std::vector<Symbol> names{Symbol("FONT"), Symbol("BRUSH")};
    EXPECT_TRUE(kv::ISINSTANCEINLIST(std::make_shared<Counted>("BRUSH"), names));
    EXPECT_FALSE(kv::ISINSTANCEINLIST(std::make_shared<FocusBrush>(), names));
    EXPECT_FALSE(kv::ISINSTANCEINLIST(std::make_shared<Counted>("FONT"), {}));
    EXPECT_FALSE(kv::ISINSTANCEINLIST(nullptr, names));
}

}  // namespace
