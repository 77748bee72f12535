// The species, municipality and tolerance pickers: the order cycle with its
// captions and highlights, the inert button in another order, the list
// browse of the tolerance rows and its skipper.
#include "data/dbartref.h"
#include "data/tables/dbortref.h"
#include "data/tables/tables_fixture.h"
#include "platform/gui/control.h"
#include "platform/runtime/dispatch.h"
#include "refs/dlgrefart.h"
#include "refs/dlgrefcodes.h"
#include "refs/dlgreftol.h"

using namespace tabletest;

namespace {

// The highlighted columns of a grid: those whose colour block answers (5, 2).
std::vector<long> highlighted(kv::BASETBROWSE& g) {
    std::vector<long> out;
    // Columns count from 1, so the numbers returned match the column positions the tests name.
    for (long n = 1; n <= g.COLCOUNT; ++n) {
        auto c = g.GETCOLUMN(n);
        // A column without a colour block counts as not highlighted.
        if (!c->COLORBLOCK.is_block()) continue;
        // The block gets three nil arguments. Its result must be an array of at least two numbers,
        // because the next line reads both entries without a check.
        const Usual r = c->COLORBLOCK.eval({Usual(), Usual(), Usual()});
        if ((*r.array())[0].integer() == 5 && (*r.array())[1].integer() == 2) out.push_back(n);
    }
    return out;
}

// Builds a small species table with its orders. Each test then picks the order itself before it
// opens the picker over the server.
class SpeciesPickers : public TablesTest {
protected:
    std::shared_ptr<kv::DBARTREF> species() {
        fs::create_directories(path("INDEX"));
        // Values go to the layout's fields by position, so an empty string holds the place of a
        // field that stays blank.
        make_table("ART_TEST.DBF", kv::DBARTREF::layout(),
                   {row({Usual("Erdkröte"_cp), Usual("*"), Usual("Erdk"), Usual(""), Usual(""), Usual("Bufo"), Usual("bufo"),
                         Usual(""), Usual("0060")}),
                    row({Usual("Kreuzkröte"_cp), Usual("3"), Usual("Kreu"), Usual(""), Usual(""), Usual("Bufo"),
                         Usual("calamita"), Usual(""), Usual("0061")})});
        auto s = std::make_shared<kv::DBARTREF>();
        EXPECT_TRUE(s->INIT(Usual("ART_TEST.DBF")));
        s->create_all_orders(Usual());
        s->INDEXCHECK();
        s->INDEXOPEN();
        // Keeps the server open when a picker over it is destroyed. The tests close it themselves,
        // and the first one checks USED after DESTROYDIALOG.
        s->AUTOCLOSE(false);
        return s;
    }
};

} // namespace

TEST_F(SpeciesPickers, IndexButtonCyclesFourOrdersWithTheirHighlights) {
    auto s = species();
    ASSERT_TRUE(s->SETORDER(Usual("ART")));
    auto p = kv::make_picker<kv::DLGREFART>(nullptr, Usual(kv::ObjectPtr(s)));
    kv::BASETBROWSE& g = *p->TBC1();
    EXPECT_EQ(p->CAPTION(), "Art - Referenzliste");
    EXPECT_TRUE(g.LSEARCH);
    ASSERT_EQ(g.COLCOUNT, 4);
    EXPECT_EQ(g.GETCOLUMN(2)->FIELDNAME, "ARTK_K");
    EXPECT_EQ(p->PSHINDEX_BUTTON()->CAPTION(), "Index: Art");
    EXPECT_EQ(highlighted(g), std::vector<long>{1});
    struct Step {
        std::string caption;
        std::vector<long> lit;
    };
    // Each press goes on from the order the last one left, so the sequence matters. Starting from
    // ART, the fourth press comes back to column 1; Gatt+Spez is the one order that lights two
    // columns, 3 and 4.
    const Step steps[] = {{"Index: Abkürzung"_cp, {2}}, {"Index: Gattung", {3}}, {"Index: Gatt+Spez", {3, 4}}, {"Index: Art", {1}}};
    for (const Step& st : steps) {
        p->PSHINDEX();
        EXPECT_EQ(p->PSHINDEX_BUTTON()->CAPTION(), st.caption);
        EXPECT_EQ(highlighted(g), st.lit) << st.caption;
    }
    EXPECT_EQ(s->INDEXORD(), 1);
    p->DESTROYDIALOG();
    EXPECT_TRUE(s->USED());
    s->CLOSE();
}

TEST_F(SpeciesPickers, OpenedInTheAbbreviationOrderOfTheListTheButtonDoesNothing) {
    // create_instance looks the picker up by its class name, so the classes are registered first.
    kv::register_reference_picker_classes();
    auto s = species();
    ASSERT_TRUE(s->SETORDER(Usual("ARTKURZ")));
    // Kept as the order before the press; the button must leave it as it is.
    const long order = s->INDEXORD();
    auto p = kv::create_instance("DLGREFART", {Usual(), Usual(kv::ObjectPtr(s))});
    auto* d = dynamic_cast<kv::DLGREFART*>(p.get());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->PSHINDEX_BUTTON()->CAPTION(), "Index:");
    d->PSHINDEX();
    EXPECT_EQ(s->INDEXORD(), order);
    EXPECT_TRUE(highlighted(*d->TBC1()).empty());
    d->DESTROYDIALOG();
    s->CLOSE();
}

TEST_F(SpeciesPickers, MunicipalityPickerTogglesNameAndEasting) {
    fs::create_directories(path("INDEX"));
    make_table("db_Gemei.dbf", kv::layout_array({{"GEMNAME", "C", 35}, {"GK_R", "N", 7}, {"GK_H", "N", 7}, {"GEMNR", "C", 8},
                                                 {"KREISKZ", "C", 3}, {"RPKZ", "C", 1}}),
               {row({Usual("Kiel"), Usual(3574000L), Usual(6020000L)})});
    auto s = std::make_shared<kv::DBGEMEIN>();
    ASSERT_TRUE(s->INIT());
    s->create_all_orders(Usual());
    s->INDEXCHECK();
    s->INDEXOPEN();
    s->SETORDER(Usual("GEMEINDE"));
    auto p = kv::make_picker<kv::DLGREFGEMEIN>(nullptr, Usual(kv::ObjectPtr(s)));
    EXPECT_EQ(p->CAPTION(), "Gemeinde - Referenzliste");
    EXPECT_TRUE(p->TBC1()->LSEARCH);
    EXPECT_EQ(p->TBC1()->COLCOUNT, 6);
    EXPECT_EQ(p->PSHINDEX_BUTTON()->CAPTION(), "Index: Gemeinde");
    // This cycle has two orders: the first press lights column 2, the second returns to column 1.
    p->PSHINDEX();
    EXPECT_EQ(p->PSHINDEX_BUTTON()->CAPTION(), "Index: GK-R");
    EXPECT_EQ(highlighted(*p->TBC1()), std::vector<long>{2});
    p->PSHINDEX();
    EXPECT_EQ(p->PSHINDEX_BUTTON()->CAPTION(), "Index: Gemeinde");
    EXPECT_EQ(highlighted(*p->TBC1()), std::vector<long>{1});
    p->DESTROYDIALOG();
    s->CLOSE();
}

TEST(ToleranceList, SkipperClipsAtBothEnds) {
    auto p = std::make_shared<kv::DLGREFTOL>(nullptr);
    Array rows;
    // Row n holds the text n - 1, which is why row 3 reads "2" in the last check.
    for (int i = 0; i < 12; ++i) rows.push_back(Usual(Array{Usual(std::to_string(i)), Usual("t")}));
    p->INIT(nullptr, Usual(std::make_shared<Array>(rows)), Usual(1L));
    kv::BASETBROWSE& g = *p->TBC1();
    struct Case {
        long from, by, to, moved;
    };
    // From row 10 a skip of 5 would reach 15, is held at 12 and reports 2 rows moved. From row 2 a
    // skip of -3 would reach -1, is held at 1 and reports -1. A skip of 0 stays on its row.
    for (const Case& c : {Case{10, 5, 12, 2}, Case{2, -3, 1, -1}, Case{5, 0, 5, 0}}) {
        g.XPTR = Usual(c.from);
        EXPECT_EQ(kv::ARRSKIPPER(g, c.by), c.moved) << c.from << " " << c.by;
        EXPECT_EQ(g.XPTR.integer(), c.to);
    }
    EXPECT_EQ(p->CAPTION(), "Toleranz - Referenzliste");
    EXPECT_EQ(g.COLCOUNT, 2);
    g.XPTR = Usual(3L);
    EXPECT_EQ(g.READSERVER(*g.GETCOLUMN(1), 0, Usual()).str(), "2");
    p->DESTROYDIALOG();
}
