// The place-preset and literature pickers on real tables: the order cycle
// with its captions and highlights, the literature picker's own order and
// column widths, the keys that end them (Ctrl+End with its tone), the
// owner's focus flag, and deleting from the list while it stays open.
#include <deque>

#include "data/tables/dbadressdbf.h"
#include "data/tables/dbortref.h"
#include "data/tables/serverregistry.h"
#include "data/tables/tables_fixture.h"
#include "platform/gui/control.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/window.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "refs/dlgreflit.h"
#include "refs/dlgrefort.h"

using namespace tabletest;
using kv::Symbol;

namespace {

// The window that opens a literature picker: it keeps the focus flag.
class LitOwner : public kv::WINDOW {
public:
    LitOwner() : WINDOW(nullptr) {}
    const char* class_name() const override { return "TESTLITOWNER"; }
    bool lfocus = true;
};

class PlacePickers : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        static const bool defined = [] {
            kv::define_class("TESTLITOWNER", "WINDOW")
                .access<LitOwner>("LFOCUS", [](LitOwner& o, const Array&) { return Usual(o.lfocus); })
                .assign<LitOwner>("LFOCUS", [](LitOwner& o, const Array& a) { o.lfocus = a[0].logic(); });
            return true;
        }();
        (void)defined;
        kv::set_beep_hook([this](unsigned) { ++beeps; });
        kv::set_box_answerer([this](const kv::BoxRequest& r) {
            boxes.push_back(r.caption + "|" + r.text + "|" + std::to_string(r.style));
            if (answers.empty()) return kv::default_reply(r.style);
            const unsigned a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    void TearDown() override {
        kv::set_beep_hook(nullptr);
        kv::set_box_answerer(nullptr);
        for (auto& s : servers)
            if (s->USED()) s->CLOSE();
        TablesTest::TearDown();
    }
    // The place presets with the given names (each its own local place).
    std::shared_ptr<kv::DBORTREF> places(const std::vector<std::string>& names) {
        kv::ServerRegistry reg;
        reg.definitions(Array{Usual(Array{Usual(Symbol("DBORTREF")), Usual(Symbol("DBORTREF")), Usual("x")})});
        reg.OPENSERVER();
        reg.CLOSEALLSERVER();
        auto s = std::make_shared<kv::DBORTREF>();
        s->INIT();
        s->AUTOCLOSE(false);
        for (const std::string& n : names) {
            s->APPEND();
            s->FIELDPUT(Usual("ORT_NAME"), Usual(n));
            s->FIELDPUT(Usual("ORT_LOCAL"), Usual("Ufer"));
            s->COMMIT();
        }
        s->SETORDER(Usual(1L));
        s->GOTOP();
        servers.push_back(s);
        return s;
    }
    // A set literature list with sources of these titles.
    std::shared_ptr<kv::DBLITERATUR> set_list(const std::vector<std::string>& titles) {
        std::vector<Array> rows;
        long n = 0;
        for (const std::string& t : titles)
            rows.push_back(row({Usual(kv::STR(static_cast<double>(++n), 6)), Usual("Autor " + std::to_string(n)),
                                Usual("2001"), Usual(t)}));
        make_table("DATEN/TESTLI.DBF", kv::DBLITERATUR::layout(), rows);
        auto s = std::make_shared<kv::DBLITERATUR>();
        s->INIT(Usual("TESTLI.DBF"), nullptr);
        s->AUTOCLOSE(false);
        servers.push_back(s);
        return s;
    }
    // The master literature list with its orders.
    std::shared_ptr<kv::DBHAUPTLITDBF> master_list() {
        make_table("db_liter.DBF", kv::DBLITERATUR::layout(),
                   {row({Usual("      "), Usual("Autor"), Usual("2001"), Usual("Titel")})});
        kv::ServerRegistry reg;
        reg.definitions(Array{Usual(Array{Usual(Symbol("DBHAUPTLITDBF")), Usual(Symbol("DBHAUPTLITDBF")), Usual("x")})});
        reg.OPENSERVER();
        reg.CLOSEALLSERVER();
        auto s = std::make_shared<kv::DBHAUPTLITDBF>();
        s->INIT();
        s->AUTOCLOSE(false);
        servers.push_back(s);
        return s;
    }
    static std::pair<long, long> pair_of(kv::BASETBROWSE& g, long pos) {
        auto c = g.GETCOLUMN(pos);
        if (!c || !c->COLORBLOCK.is_block()) return {0, 0};
        const Usual r = c->COLORBLOCK.eval({Usual(), Usual(), Usual()});
        return {static_cast<long>((*r.array())[0].integer()), static_cast<long>((*r.array())[1].integer())};
    }
    std::shared_ptr<kv::DLGREFORT> place_picker(const std::shared_ptr<kv::DBORTREF>& s) {
        auto p = std::make_shared<kv::DLGREFORT>(nullptr);
        p->INIT(nullptr, Usual(kv::ObjectPtr(s)));
        return p;
    }
    std::shared_ptr<kv::DLGREFLIT> lit_picker(const kv::ObjectPtr& owner, const kv::ObjectPtr& server) {
        auto p = std::make_shared<kv::DLGREFLIT>(owner);
        p->INIT(owner, Usual(server), Usual(1L), "Liste");
        return p;
    }

    int beeps = 0;
    std::vector<std::string> boxes;
    std::deque<unsigned> answers;
    std::vector<std::shared_ptr<kv::MYDBSERVER>> servers;
};

} // namespace

TEST_F(PlacePickers, PlacePickerCyclesItsFourOrders) {
    auto s = places({"Kiel", "Plön"});
    auto p = place_picker(s);
    kv::BASETBROWSE& g = *p->TBC1();
    EXPECT_EQ(p->CAPTION(), "Orts - Referenzliste");
    ASSERT_EQ(g.COLCOUNT, 10);
    EXPECT_EQ(g.GETCOLUMN(1)->FIELDNAME, "ORT_NAME");
    EXPECT_EQ(g.GETCOLUMN(10)->FIELDNAME, "ORT_TOL");
    EXPECT_TRUE(g.LINECURSOR);
    EXPECT_TRUE(g.LSEARCH);
    EXPECT_EQ(p->PSHINDEX_BUTTON()->CAPTION(), "Index: Ortsname");
    EXPECT_EQ(pair_of(g, 1), std::make_pair(5L, 2L));
    struct Step {
        long order;
        const char* caption;
        std::vector<long> normal;   // columns back to (3, 4)
    };
    const Step steps[] = {{2, "Index: Beo-Ort", {1}},
                          {3, "Index: Quadrant", {1, 2}},
                          {4, "Index: Kreis", {3}},
                          {1, "Index: Ortsname", {4}}};
    for (const Step& st : steps) {
        p->PSHINDEX();
        EXPECT_EQ(s->INDEXORD(), st.order);
        EXPECT_EQ(p->PSHINDEX_BUTTON()->CAPTION(), st.caption);
        EXPECT_EQ(pair_of(g, st.order), std::make_pair(5L, 2L)) << st.order;
        for (long c : st.normal) EXPECT_EQ(pair_of(g, c), std::make_pair(3L, 4L)) << st.order << " " << c;
    }
    p->DESTROYDIALOG();
    EXPECT_TRUE(s->USED());
}

TEST_F(PlacePickers, LiteraturePickerStartsInTheAuthorOrderWithItsWidths) {
    auto s = master_list();
    ASSERT_EQ(s->INDEXORD(), 4);   // VOLL
    auto p = lit_picker(nullptr, s);
    kv::BASETBROWSE& g = *p->TBC1();
    EXPECT_EQ(p->CAPTION(), "Liste");
    EXPECT_EQ(s->INDEXORD(), 1);
    EXPECT_EQ(p->PSHINDEX_BUTTON()->CAPTION(), "Index: Autor");
    EXPECT_EQ(pair_of(g, 2), std::make_pair(5L, 2L));
    EXPECT_EQ(pair_of(g, 1), std::make_pair(0L, 0L));
    ASSERT_EQ(g.COLCOUNT, 10);
    EXPECT_EQ(g.GETCOLUMN(1)->CHARCOUNT, 5);
    EXPECT_EQ(g.GETCOLUMN(2)->CHARCOUNT, 25);
    EXPECT_EQ(g.GETCOLUMN(3)->CHARCOUNT, 35);
    p->PSHINDEX();
    EXPECT_EQ(s->INDEXORD(), 2);
    EXPECT_EQ(p->PSHINDEX_BUTTON()->CAPTION(), "Index: Titel");
    EXPECT_EQ(pair_of(g, 2), std::make_pair(3L, 4L));
    EXPECT_EQ(pair_of(g, 3), std::make_pair(5L, 2L));
    p->DESTROYDIALOG();
    // The server stays in the order last chosen.
    EXPECT_EQ(s->INDEXORD(), 2);
}

TEST_F(PlacePickers, CtrlEndBeepsAndOnlyCancelClearsTheOwnersFocusFlag) {
    auto s = set_list({"Titel"});
    auto owner = std::make_shared<LitOwner>();
    struct Case {
        long key;   // 0: the cancel button
        int beeps;
        bool lfocus;
    };
    for (const Case& c : {Case{4006, 1, true}, Case{27, 0, true}, Case{0, 0, false}}) {
        owner->lfocus = true;
        beeps = 0;
        auto p = lit_picker(owner, s);
        if (c.key) EXPECT_EQ(p->TBKEYHANDLER(*p->TBC1(), c.key, 0), 0);
        else p->PSHABBRECHEN();
        EXPECT_NE(p->RESULT(), 1) << c.key;
        EXPECT_EQ(beeps, c.beeps) << c.key;
        EXPECT_EQ(owner->lfocus, c.lfocus) << c.key;
        p->DESTROYDIALOG();
    }
    auto places_server = places({"Kiel"});
    auto q = place_picker(places_server);
    beeps = 0;
    EXPECT_EQ(q->TBKEYHANDLER(*q->TBC1(), 4006, 0), 0);
    EXPECT_EQ(beeps, 1);
    EXPECT_NE(q->RESULT(), 1);
    EXPECT_EQ(q->TBKEYHANDLER(*q->TBC1(), 'K', 0), 1);
    q->DESTROYDIALOG();
}

TEST_F(PlacePickers, SetListQuestionTakesTwentyCharactersOfTheTitle) {
    auto s = set_list({"Kurz", "Ein sehr langer Titel einer Quelle"});
    auto p = lit_picker(nullptr, s);
    answers = {kv::BOXREPLY_NO, kv::BOXREPLY_YES};
    s->GOTOP();   // "Autor 1"
    p->PSHLOESCHEN();
    s->SKIP(1);
    p->PSHLOESCHEN();
    ASSERT_EQ(boxes.size(), 2u);
    const std::string rest = "...    wirklich aus der aktiven Literaturliste löschen? Es können noch Verknüpfungen mit "
                             "anderen Datensätzen bestehen!|292"_cp;
    EXPECT_EQ(boxes[0], "Löschen|Literaturquelle:  Kurz"_cp + rest);
    EXPECT_EQ(boxes[1], "Löschen|Literaturquelle:  Ein sehr langer Tite"_cp + rest);
    // No (the default) kept the first source; Yes takes the second, the picker stays open.
    s->GOTOP();
    long left = 0;
    for (; !s->EOF_(); s->SKIP(1)) ++left;
    EXPECT_EQ(left, 1);
    p->DESTROYDIALOG();
}

// "Ok" on the empty list has no row to hand back: the field it was opened for stays as it was.
TEST_F(PlacePickers, DeletingTheOnlyPresetLeavesAnEmptyListAndOkChoosesNothing) {
    auto s = places({"Kiel"});
    auto p = place_picker(s);
    answers = {kv::BOXREPLY_YES};
    p->PSHLOESCHEN();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Löschen|Ortsreferenz von Kiel wirklich löschen ?|292"_cp);
    s->GOTOP();
    EXPECT_TRUE(s->EOF_());
    p->PSHOK();
    EXPECT_EQ(p->RESULT(), kv::DeletingPicker::kNothingChosen);
    p->DESTROYDIALOG();
}
