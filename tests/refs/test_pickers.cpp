// The code-list pickers on a real table: caption, Index button, the
// current-order highlight, the keys that end the dialog, and the server
// left open in the order last chosen.
#include "data/tables/codelookup.h"
#include "data/tables/serverregistry.h"
#include "data/tables/tables_fixture.h"
#include "platform/gui/control.h"
#include "platform/gui/drawing.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "refs/dlgrefcodes.h"

using namespace tabletest;
using kv::Symbol;

namespace {

class Pickers : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        make_table("DB_ANZSP.DBF", kv::layout_array(kv::code_table_def("DBANZSP")->layout),
                   {row({Usual("EX"), Usual("Exemplare")}), row({Usual("P"), Usual("Paare")}),
                    row({Usual("BP"), Usual("Brutpaare")}), row({Usual("LB"), Usual("Laichballen")})});
    }
    void TearDown() override {
        kv::DIALOGWINDOW::set_modal_hook(nullptr);
        if (server && server->USED()) server->CLOSE();
        TablesTest::TearDown();
    }
    // The count-specification server with its index, in an order.
    void open_server(long order) {
        kv::ServerRegistry reg;
        reg.definitions(Array{Usual(Array{Usual(Symbol("DBANZSP")), Usual(Symbol("DBANZSP")), Usual("x")})});
        reg.OPENSERVER();
        server = std::dynamic_pointer_cast<kv::MYDBSERVER>(reg.GETSERVER(Symbol("DBANZSP")));
        ASSERT_TRUE(server && server->USED());
        server->AUTOCLOSE(false);
        ASSERT_TRUE(server->SETORDER(Usual(order)));
        server->GOTOP();
    }
    std::shared_ptr<kv::DLGREFANZSP> picker() {
        return kv::make_picker<kv::DLGREFANZSP>(nullptr, Usual(kv::ObjectPtr(server)));
    }
    // A column's colour pair, {0, 0} without a colour block.
    static std::pair<long, long> pair_of(kv::BASETBROWSE& g, long pos) {
        auto c = g.GETCOLUMN(pos);
        if (!c || !c->COLORBLOCK.is_block()) return {0, 0};
        const Usual r = c->COLORBLOCK.eval({Usual(), Usual(), Usual()});
        return {static_cast<long>((*r.array())[0].integer()), static_cast<long>((*r.array())[1].integer())};
    }
    static unsigned long head_rgb(kv::BASETBROWSE& g, long pos) {
        auto c = g.GETCOLUMN(pos)->HEADCOLOR.as<kv::COLOR>();
        return c ? kv::color_value(c->qcolor()) : 0xFFFFFFFFul;
    }
    static unsigned long spec_text_rgb(kv::BASETBROWSE& g, long n) { return g.ACOLORSPECRGB.at(static_cast<std::size_t>(n - 1)).first; }
    std::shared_ptr<kv::MYDBSERVER> server;
};

} // namespace

TEST_F(Pickers, OpenedInOrderTwoHighlightsTheDescriptionAndTheButtonToggles) {
    open_server(2);
    auto p = picker();
    kv::BASETBROWSE& g = *p->TBC1();
    EXPECT_EQ(p->CAPTION(), "Anzspez - Referenzliste");
    EXPECT_EQ(p->PSHINDEX_BUTTON()->CAPTION(), "Index: Bezeichnung");
    EXPECT_EQ(p->PSHOK_BUTTON()->CAPTION(), "Ok");
    EXPECT_EQ(p->PSHABBRECHEN_BUTTON()->CAPTION(), "Abbrechen");
    ASSERT_EQ(g.COLCOUNT, 2);
    EXPECT_EQ(g.GETCOLUMN(1)->FIELDNAME, "ANZS_COD");
    EXPECT_EQ(g.GETCOLUMN(2)->FIELDNAME, "ANZS_NAM");
    EXPECT_EQ(pair_of(g, 2), std::make_pair(5L, 2L));
    EXPECT_EQ(head_rgb(g, 2), spec_text_rgb(g, 5));   // the heading in the cell text's colour
    EXPECT_EQ(pair_of(g, 1), std::make_pair(0L, 0L));
    EXPECT_TRUE(g.GETCOLUMN(1)->HEADCOLOR.is_nil());
    EXPECT_FALSE(g.ASTYLE[2]);   // columns cannot be dragged
    EXPECT_FALSE(g.LSEARCH);

    p->PSHINDEX();
    EXPECT_EQ(server->INDEXORD(), 1);
    EXPECT_EQ(p->PSHINDEX_BUTTON()->CAPTION(), "Index: Code");
    EXPECT_EQ(pair_of(g, 1), std::make_pair(5L, 2L));
    EXPECT_EQ(head_rgb(g, 1), spec_text_rgb(g, 5));
    EXPECT_EQ(pair_of(g, 2), std::make_pair(3L, 4L));
    EXPECT_EQ(head_rgb(g, 2), kv::color_value(kv::COLOR(kv::COLORBLACK).qcolor()));
    p->PSHINDEX();
    EXPECT_EQ(p->PSHINDEX_BUTTON()->CAPTION(), "Index: Bezeichnung");
    EXPECT_EQ(pair_of(g, 1), std::make_pair(3L, 4L));
    EXPECT_EQ(pair_of(g, 2), std::make_pair(5L, 2L));
    p->DESTROYDIALOG();
}

TEST_F(Pickers, ServerInAnotherOrderKeepsTheBareCaptionAndAnInertButton) {
    open_server(1);
    server->SETORDER(Usual(0L));
    auto p = picker();
    EXPECT_EQ(p->PSHINDEX_BUTTON()->CAPTION(), "Index:");
    p->PSHINDEX();
    EXPECT_EQ(server->INDEXORD(), 0);
    EXPECT_EQ(pair_of(*p->TBC1(), 1), std::make_pair(0L, 0L));
    EXPECT_EQ(pair_of(*p->TBC1(), 2), std::make_pair(0L, 0L));
    p->DESTROYDIALOG();
}

TEST_F(Pickers, KeysEndingTheDialogAndTheServerLeftOpenInItsLastOrder) {
    struct Case {
        long code, kind;
        long handled;   // 0: the picker's, 1: the grid's
        bool chosen;
    };
    const Case cases[] = {{13, 0, 0, true}, {0, 2, 0, true}, {27, 0, 0, false}, {4006, 0, 0, false}, {'P', 0, 1, false}};
    open_server(2);
    for (const Case& c : cases) {
        server->GOTOP();
        const long first = server->RECNO();
        auto p = picker();
        p->PSHINDEX();
        EXPECT_EQ(p->TBKEYHANDLER(*p->TBC1(), c.code, c.kind), c.handled) << c.code;
        EXPECT_EQ(p->RESULT() == 1, c.chosen) << c.code;
        // No incremental search: a letter never moves the record.
        EXPECT_FALSE(p->TBC1()->LSEARCH);
        EXPECT_EQ(server->RECNO(), first);
        p->DESTROYDIALOG();
        EXPECT_TRUE(server->USED()) << c.code;
        EXPECT_EQ(server->INDEXORD(), 1) << c.code;
        server->SETORDER(Usual(2L));
    }
}

TEST_F(Pickers, EveryPickerByNameWithItsCaptionAndColumns) {
    kv::register_reference_picker_classes();
    for (const char* cls : {"DLGREFANZSP", "DLGREFVERH", "DLGREFSCHU", "DLGREFBIO", "DLGREFNACHW", "DLGREFQUELL",
                            "DLGREFKREIS", "DLGREFSPERR", "DLGREFADR"})
        EXPECT_TRUE(kv::class_creatable(cls)) << cls;
    EXPECT_EQ(std::string(kv::code_picker_def("DLGREFKREIS")->caption), "Kreis - Referenzliste");
    EXPECT_EQ(kv::code_picker_def("DLGREFADR")->columns.size(), 9u);
    EXPECT_EQ(std::string(kv::code_picker_def("DLGREFADR")->order2), "Index: Name");
    open_server(1);
    auto p = kv::create_instance("DLGREFANZSP", {Usual(), Usual(kv::ObjectPtr(server)), Usual(1L)});
    ASSERT_TRUE(p);
    EXPECT_EQ(kv::ivar_get(*p, "OWNER").object(), nullptr);
    auto* d = dynamic_cast<kv::DLGREFERENZ*>(p.get());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->PSHINDEX_BUTTON()->CAPTION(), "Index: Code");
    d->DESTROYDIALOG();
}
