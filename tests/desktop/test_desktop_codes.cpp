// The entry form's eight code fields at a desktop: a text the user typed is
// looked up however the field is left (keys, a click into another field, a
// click on "Speichern", after a click inside the field), in a new and in a
// changed find; a field passed through unchanged keeps what it holds with
// no picker. Checked in the table's bytes and in what the fields show.
#include <array>

#include "desktoprun.h"
#include "platform/runtime/usual.h"
#include "platform/xbase/dbftable.h"
#include "support/dbfbytes.h"

namespace {

namespace fs = std::filesystem;

struct CodeField {
    const char* name;
    const char* width_blank;     // blanks of the stored field's width
    const char* typed_new;       // typed in a new find
    const char* code_new;
    const char* typed_changed;   // typed over the code in a changed find
    const char* code_changed;
    const char* by_keyboard;     // steps that give the field the keyboard by a key
    bool picker;                 // the text names no entry: the picker opens on the next one, Return takes it
};

// The form's tab order: Kreis, SchuGeb and Biotop share a row, so do Nachweis and Quelle.
const std::array<CodeField, 8> kFields{{
    {"ANZSPEZ", "   ", "rufer", "RUF", "laichballen", "LB", "focus IMMAT\nkey Tab\n", false},
    {"VERH", "   ", "sich sonnend", "SON", "Nahrungsgast", "NG", "focus ANZSPEZ\nkey Tab\n", false},
    {"KREIS", "   ", "st", "IZ", "no", "NF", "focus ORTLOKAL\nkey Tab\n", true},
    {"SCHU_GEB", "          ", "Hellbachtal", "NSG-038", "Dosenmoor", "NSG-065", "focus HOEHE\nkey Tab\n", false},
    {"BIOTOP", "        ", "Graben", "FG", "Knick", "HW", "focus SCHU_GEB\nkey Tab\n", false},
    {"NACHWEIS", "     ", "Ringablesung", "RING", "Lebendfalle", "FALLE", "focus TOLERANZ\nkey Tab\n", false},
    {"QUELLE", "  ", "eigene Beobachtung", "EB", "Meldebogen", "MB", "focus NACHWEIS\nkey Tab\n", false},
    {"SPERR", "   ", "nu", "I", "fr", "F", "focus LIT\nkey Shift+Tab\n", true},
}};

enum Way { Tab, ShiftTab, Return, Down, Up, ClickEdit, ClickInside, TwoClicks, Button, kWays };
const char* const kWayNames[] = {"Tab",         "Shift+Tab",     "Return",       "Down",  "Up", "click into Ortsname",
                                 "key, click inside, Tab", "two clicks, Tab", "click on Speichern"};

// Round r leaves field i in the way (i + r) % 9: over nine rounds every field
// is left in every way once. A picker opened by the press on "Speichern"
// takes the button's release; the code chosen, the find is saved all the
// same. The rounds that make a new find are these; the others change the
// find saved last.
constexpr std::array<bool, kWays> kNewFind{true, false, false, true, false, true, false, true, false};

std::string stored(const CodeField& f, const std::string& code) {
    return code + std::string(f.width_blank).substr(code.size());
}

class DesktopCodes : public DesktopRunBoth {
protected:
    // Every find of the set holds, in each code field, a text no list knows.
    void fill_unknown_codes() {
        kv::xbase::DbfTable t;
        ASSERT_TRUE(t.open(table(), kv::xbase::OpenOptions{false}));
        for (std::uint32_t r = 1; r <= t.record_count(); ++r) {
            ASSERT_TRUE(t.go_to(r));
            for (const CodeField& f : kFields) ASSERT_TRUE(t.put(t.field_index(f.name), kv::Usual(std::string("QQ"))));
            ASSERT_TRUE(t.commit());
        }
        t.close();
    }
    fs::path table() const { return home() / "DATEN" / "LBASISAV.DBF"; }
    fs::path kept(int round) const { return work() / ("round" + std::to_string(round) + ".dbf"); }
};

TEST_P(DesktopCodes, ATypedCodeIsCheckedHoweverTheFieldIsLeft) {
    set_group("L");
    fill_unknown_codes();
    const unsigned long count = kvtest::dbf_record_count(table());

    // The find shown first, changed: each code field entered by a click and
    // left unchanged, by Down or by the click into the next. Nothing is looked up.
    std::string script = opening("LBASISAV.DBF") + "click PSHAENDERN\n";
    for (std::size_t i = 0; i < kFields.size(); ++i)
        script += std::string("focus ") + kFields[i].name + "\n" + (i % 2 == 0 ? "key Down\n" : "");
    script += "focus ORTSNAME\nsnap\nclick PSHSPEICHERN\n";

    for (int r = 0; r < kWays; ++r) {
        script += kNewFind[r] ? "click PSHNEU\ntype Kamm\nkey Tab\n" : "click PSHAENDERN\n";
        std::string last;   // the case left by "Speichern" comes last
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            const CodeField& f = kFields[i];
            const Way way = static_cast<Way>((i + r) % kWays);
            std::string steps = way == ClickInside ? std::string(f.by_keyboard) + "focus " + f.name + "\n"
                                : way == TwoClicks ? std::string("focus ") + f.name + "\nfocus " + f.name + "\n"
                                                   : std::string("focus ") + f.name + "\n";
            // A changed find's code is typed over as a whole.
            if (!kNewFind[r]) steps += "key Ctrl+A\n";
            steps += std::string("type ") + (kNewFind[r] ? f.typed_new : f.typed_changed) + "\n";
            const char* const leave[] = {"key Tab\n", "key Shift+Tab\n", "key Return\n",
                                         "key Down\n", "key Up\n",       "focus ORTSNAME\n",
                                         "key Tab\n",  "key Tab\n",      "click PSHSPEICHERN\n"};
            steps += leave[way];
            if (f.picker) steps += "key Return\n";
            if (way == Button) last = steps;
            else script += steps;
        }
        script += last.empty() ? "click PSHSPEICHERN\n" : last;
        script += "snap\ncopy " + table().string() + " " + kept(r).string() + "\n";
    }
    auto o = play(script + "halt\n", wm());
    ASSERT_EQ(o.exit_code, 0) << o.out << o.snaps;
    EXPECT_EQ(o.boxes, "");
    const auto b = blocks(o.snaps);
    ASSERT_EQ(b.size(), 1u + kWays) << o.snaps;

    // Passed through: no picker, and the texts no list knows are still there.
    EXPECT_EQ(b[0][0], "window DTAARTNEU \"\"") << o.snaps;
    for (const CodeField& f : kFields) EXPECT_EQ(line_starting(b[0], std::string(f.name) + " "), std::string(f.name) + " \"QQ\"");
    for (unsigned long n = 1; n <= count; ++n)
        for (const CodeField& f : kFields) EXPECT_EQ(kvtest::dbf_stored(kept(0), n, f.name), stored(f, "QQ")) << f.name << " " << n;

    unsigned long recno = count;
    for (int r = 0; r < kWays; ++r) {
        if (kNewFind[r]) ++recno;
        ASSERT_EQ(kvtest::dbf_record_count(kept(r)), recno) << "round " << r << "\n" << o.snaps;
        const auto& block = b[1 + r];
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            const CodeField& f = kFields[i];
            const Way way = static_cast<Way>((i + r) % kWays);
            const std::string code = kNewFind[r] ? f.code_new : f.code_changed;
            SCOPED_TRACE(std::string(f.name) + (kNewFind[r] ? ", new find, " : ", changed find, ") + kWayNames[way]);
            EXPECT_EQ(kvtest::dbf_stored(kept(r), recno, f.name), stored(f, code));
            // Saved, the field shows what the record holds.
            EXPECT_EQ(line_starting(block, std::string(f.name) + " "), std::string(f.name) + " \"" + code + "\" readonly");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, DesktopCodes, ::testing::Bool(), wm_name);

} // namespace
