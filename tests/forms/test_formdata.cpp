// The form bases' data: controls linked to a table, scatter, validation with
// its boxes, the gather under record locks, the dialog's notifications, the
// conditioned moves and the data containers.
#include <QLineEdit>
#include <gtest/gtest.h>

#include "data/mydbserver.h"
#include "forms/appdatawindow.h"
#include "forms/appdialogwindow.h"
#include "forms/fwfunctions.h"
#include "platform/gui/application.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/fieldspec.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// A framework edit as the forms see it: its own modified flag and error-message
// switch. It passes for the program's field-bound edit by name only; its class
// chain leaves the real one out, whose members would not fit this object.
class FakeAppSle : public SINGLELINEEDIT {
public:
    FakeAppSle(WINDOW* owner, unsigned id, std::string_view name)
        : SINGLELINEEDIT(owner, id, POINT{10, 10}, DIMENSION{100, 20}, 0, make_hyperlabel(name, std::string(name))) {
        static const bool once = [] {
            define_class("FAKEAPPSLE", "SINGLELINEEDIT")
                .access<FakeAppSle>("LMODIFIED", [](FakeAppSle& e, const Array&) { return Usual(e.lmodified); })
                .assign<FakeAppSle>("LMODIFIED", [](FakeAppSle& e, const Array& a) { e.lmodified = a[0].logic(); })
                .access<FakeAppSle>("DEFAULTERRORMSG", [](FakeAppSle& e, const Array&) { return e.default_error_msg; })
                .assign<FakeAppSle>("__VALUE", [](FakeAppSle& e, const Array& a) { e.VALUE(a[0]); });
            return true;
        }();
        (void)once;
    }
    const char* class_name() const override { return "FAKEAPPSLE"; }
    bool is_instance_of(std::string_view cls) const override {
        return UPPER(cls) == "BASEAPPSLE" || SINGLELINEEDIT::is_instance_of(cls);
    }
    bool lmodified = false;
    Usual default_error_msg;
};

// A grid as the forms see it: it records what it is sent.
class FakeGrid : public FIXEDTEXT {
public:
    FakeGrid(WINDOW* owner, unsigned id) : FIXEDTEXT(owner, id, POINT{10, 10}, DIMENSION{100, 60}, "", SS_LEFT, make_hyperlabel("GRID")) {
        static const bool once = [] {
            define_class("FORMDATAGRID", "CONTROL")
                .method<FakeGrid>("GETCOLUMNPOS", [](FakeGrid& g, const Array& a) {
                    return Usual(a[0].symbol() == Symbol("ZAHL") ? 2 : 0);
                })
                .method<FakeGrid>("REFRESHCELL", [](FakeGrid& g, const Array& a) {
                    g.calls.push_back("REFRESHCELL " + std::to_string(a[0].integer()));
                })
                .method<FakeGrid>("REFRESHALL", [](FakeGrid& g, const Array&) { g.calls.push_back("REFRESHALL"); })
                .access<FakeGrid>("DBCONDITION", [](FakeGrid& g, const Array&) { return Usual("grid condition"); })
                .method<FakeGrid>("GETDBCONTAINER", [](FakeGrid& g, const Array&) { return Usual(g.containers); });
            return true;
        }();
        (void)once;
    }
    const char* class_name() const override { return "FORMDATAGRID"; }
    // Passes for the grid class by name only: the real grid's members do not fit it.
    bool is_instance_of(std::string_view cls) const override {
        return UPPER(cls) == "BASETBROWSE" || FIXEDTEXT::is_instance_of(cls);
    }
    std::vector<std::string> calls;
    ArrayPtr containers = std::make_shared<Array>();
};

// A table server that counts its commits and can refuse one.
class CountingServer : public DBSERVER {
public:
    using DBSERVER::DBSERVER;
    bool COMMIT() override {
        ++commits;
        locked_at_commit = ISRECORDLOCKED(*this);
        return DBSERVER::COMMIT() && !refuse;
    }
    int commits = 0;
    bool locked_at_commit = false;
    bool refuse = false;
};

// A dialog that records its status messages.
class TestDialog : public APPDIALOGWINDOW {
public:
    TestDialog() : APPDIALOGWINDOW(nullptr, "FORMDATA", false) {}
    void STATUSMESSAGE(const HyperLabelPtr& m, long kind) override { messages.push_back(m ? m : nullptr); }
    std::vector<HyperLabelPtr> messages;
};

class FormData : public ::testing::Test {
protected:
    void SetUp() override {
        register_form_classes();
        gui::ensure_event_hub();
        runtime().exclusive = false;
        table = (dir.path() / "T.DBF").string();
        other = (dir.path() / "U.DBF").string();
        for (const std::string& t : {table, other}) {
            ASSERT_TRUE(DBCREATE(t, Array{Array{"NAME", "C", 10, 0}, Array{"ZAHL", "N", 8, 2}}, "DBFCDX"));
            DBSERVER s(Usual(t), Usual(true), Usual(false), Usual("DBFCDX"));
            for (const char* name : {"ABD", "AAA", "ABC2"}) {
                s.APPEND();
                s.FIELDPUT(Usual("NAME"), Usual(name));
                s.FIELDPUT(Usual("ZAHL"), Usual(1.5));
                s.COMMIT();
            }
            s.UNLOCK();
        }
        boxlog = dir.path() / "boxes.log";
        setenv("KORVAN_BOXLOG", boxlog.c_str(), 1);
        unsetenv("KORVAN_BOXANSWER");
        set_beep_hook([](unsigned) {});
    }
    void TearDown() override {
        set_beep_hook(nullptr);
        unsetenv("KORVAN_BOXLOG");
        unsetenv("KORVAN_BOXANSWER");
    }
    template <class S = DBSERVER>
    std::shared_ptr<S> open(const std::string& t) {
        return std::make_shared<S>(Usual(t), Usual(true), Usual(false), Usual("DBFCDX"));
    }
    std::string log() const { return std::filesystem::exists(boxlog) ? kvtest::read_file(boxlog) : std::string(); }
    std::string name_at(const std::string& t, long recno) {
        auto s = open(t);
        s->GOTO(recno);
        return RTRIM(s->FIELDGET(Usual("NAME")).str());
    }
    static std::shared_ptr<SINGLELINEEDIT> edit(WINDOW* owner, unsigned id, std::string_view name) {
        return std::make_shared<SINGLELINEEDIT>(owner, id, POINT{10, 10}, DIMENSION{100, 20}, 0,
                                                make_hyperlabel(name, std::string(name)));
    }
    // Edits of these names, registered with the dialog in this order.
    static std::vector<std::shared_ptr<SINGLELINEEDIT>> edits(TestDialog& dlg, std::initializer_list<std::string_view> names) {
        std::vector<std::shared_ptr<SINGLELINEEDIT>> out;
        Array list;
        for (std::string_view n : names) {
            out.push_back(edit(&dlg, static_cast<unsigned>(out.size() + 1), n));
            list.push_back(Usual(out.back()));
        }
        dlg.REGISTERCONTROL(Usual(list));
        return out;
    }
    // The user types into an edit.
    static void type(SINGLELINEEDIT& e, const std::string& text) {
        e.edit()->setText(QString::fromLatin1(text.c_str()));
        e.MODIFIED(true);
    }

    kvtest::TempDir dir;
    std::string table, other;
    std::filesystem::path boxlog;
};

TEST_F(FormData, DialogLinksScattersAndWritesItsControls) {
    auto dlg = std::make_shared<TestDialog>();
    const auto list = edits(*dlg, {"NAME", "ZAHL", "FREI"});
    const auto &name = list[0], &zahl = list[1], &free = list[2];
    auto server = open<CountingServer>(table);
    ASSERT_TRUE(dlg->USE(Usual(server)));
    EXPECT_TRUE(dlg->LFIELDLINKS);
    EXPECT_EQ(server->CLIENTCOUNT(), 1);
    EXPECT_EQ(name->SERVER(), server);
    EXPECT_EQ(free->SERVER(), nullptr);
    EXPECT_EQ(name->TEXTVALUE(), "ABD");

    // Two controls on one server: one lock held over one commit, released after.
    type(*name, "NEU");
    type(*zahl, "2,5");
    EXPECT_TRUE(send(*dlg, "APPCOMMIT").logic());
    EXPECT_EQ(server->commits, 1);
    EXPECT_TRUE(server->locked_at_commit);
    EXPECT_FALSE(ISRECORDLOCKED(*server));
    EXPECT_EQ(name_at(table, 1), "NEU");

    // A lock taken before the gather stays.
    ASSERT_TRUE(server->RLOCK());
    type(*name, "ALT");
    EXPECT_TRUE(dlg->WRITEEDITVALUES());
    EXPECT_TRUE(ISRECORDLOCKED(*server));
    server->UNLOCK();

    // Undo shows the server's values again.
    type(*name, "VERWORFEN");
    name->UPDATE__();
    dlg->UNDOALL();
    EXPECT_EQ(name->TEXTVALUE(), "ALT");
    EXPECT_EQ(send(*dlg, "ASSIGNSERVERTO", {Usual("NIEMAND"), Usual(server)}).object(), nullptr);
    dlg->DESTROYDIALOG();
    EXPECT_EQ(server->CLIENTCOUNT(), 0);
}

TEST_F(FormData, AFailedLockWritesNothingAndAppendsNothing) {
    auto dlg = std::make_shared<TestDialog>();
    const auto list = edits(*dlg, {"NAME", "NAME", "NAME", "NAME"});
    const auto &a = list[0], &b = list[1], &c = list[2], &d = list[3];
    auto first = open(table);     // on record 1: locked by the gather, then released
    auto at_end = open(other);    // past its end: would get a new record
    auto buffered = std::make_shared<MYDBSERVER>();   // past its end: would get a pending append
    buffered->INIT(Usual(other), Usual(true), Usual(false), Usual("DBFCDX"));
    buffered->GOBOTTOM();
    buffered->SKIP(1);
    auto held = open(table);      // record 2, locked by another handle
    at_end->GOBOTTOM();
    at_end->SKIP(1);
    ASSERT_TRUE(at_end->EOF_());
    held->GOTO(2);
    auto holder = open(table);
    ASSERT_TRUE(holder->RLOCK(Usual(2)));
    a->LINKDF(first, 1);
    b->LINKDF(at_end, 1);
    c->LINKDF(held, 1);
    d->LINKDF(buffered, 1);
    type(*a, "X");
    type(*b, "Y");
    type(*c, "Z");
    setenv("KORVAN_BOXANSWER", "7", 1);   // no further try
    EXPECT_FALSE(dlg->APPCOMMIT());
    EXPECT_EQ(log(), "Sperrfehler\tSperren nochmal versuchen?\t36\n");
    EXPECT_FALSE(ISRECORDLOCKED(*first));
    EXPECT_EQ(open(other)->LASTREC(), 3);
    EXPECT_TRUE(at_end->EOF_());
    EXPECT_FALSE(buffered->ISPENDINGAPPEND());
    EXPECT_EQ(name_at(table, 1), "ABD");
    EXPECT_EQ(RTRIM(first->FIELDGET(Usual("NAME")).str()), "ABD");
    holder->UNLOCK();
}

TEST_F(FormData, ARefusedCommitStillCommitsTheOthersAndUnlocks) {
    auto dlg = std::make_shared<TestDialog>();
    const auto list = edits(*dlg, {"NAME", "NAME"});
    const auto &a = list[0], &b = list[1];
    auto refusing = open<CountingServer>(table);
    auto fine = open<CountingServer>(other);
    refusing->refuse = true;
    a->LINKDF(refusing, 1);
    b->LINKDF(fine, 1);
    type(*b, "NEU");
    EXPECT_FALSE(dlg->APPCOMMIT());
    EXPECT_EQ(refusing->commits, 1);
    EXPECT_EQ(fine->commits, 1);
    EXPECT_FALSE(ISRECORDLOCKED(*refusing));
    EXPECT_FALSE(ISRECORDLOCKED(*fine));
    EXPECT_EQ(name_at(other, 1), "NEU");
}

TEST_F(FormData, ControlWriteConvertsTextByTheFieldSpec) {
    auto dlg = std::make_shared<TestDialog>();
    auto server = open(table);
    auto zahl = std::make_shared<FakeAppSle>(dlg.get(), 1, "ZAHL");
    zahl->LINKDF(server, 2);
    zahl->TEXTVALUE("1.234,56");
    // Unchanged framework controls are not written.
    EXPECT_TRUE(dlg->WRITECONTROL__(zahl));
    EXPECT_DOUBLE_EQ(server->FIELDGET(Usual("ZAHL")).num(), 1.5);
    zahl->lmodified = true;
    dlg->WRITECONTROL__(zahl);
    EXPECT_DOUBLE_EQ(server->FIELDGET(Usual("ZAHL")).num(), 1234.56);
    EXPECT_FALSE(zahl->lmodified);
    // An unbound control with a field spec and no value gets the empty value of its type.
    auto unbound = std::make_shared<FakeAppSle>(dlg.get(), 2, "FREI");
    unbound->FIELDSPEC(std::make_shared<FIELDSPEC>("FREI", "N", 5));
    unbound->VALUE(Usual());
    dlg->READCONTROL__(unbound);
    EXPECT_TRUE(unbound->VALUE().is_number());
    server->CLOSE();
}

struct Validation : FormData {
    // Three controls; the second fails with "Zu gross", the third counts its checks.
    void SetUp() override {
        FormData::SetUp();
        dlg = std::make_shared<TestDialog>();
        first = std::make_shared<FakeAppSle>(dlg.get(), 1, "EINS");
        second = std::make_shared<FakeAppSle>(dlg.get(), 2, "ZWEI");
        third = std::make_shared<FakeAppSle>(dlg.get(), 3, "DREI");
        auto spec = [](std::string_view name, bool pass, HyperLabelPtr msg, int* count = nullptr) {
            auto fs = std::make_shared<FIELDSPEC>(name, "C", 10);
            fs->SETVALIDATION(Usual(CodeBlock([pass, count](const Array&) {
                                  if (count) ++*count;
                                  return Usual(pass);
                              })),
                              std::move(msg));
            return fs;
        };
        first->FIELDSPEC(spec("EINS", true, nullptr));
        second->FIELDSPEC(spec("ZWEI", false, make_hyperlabel("ZUGROSS", "Zahl", "Zu gross", "Hilfe")));
        third->FIELDSPEC(spec("DREI", true, nullptr, &third_checks));
        for (const auto& c : {first, second, third}) c->VALUE(Usual("x"));
        dlg->REGISTERCONTROL(Usual(Array{Usual(first), Usual(second), Usual(third)}));
    }
    std::shared_ptr<TestDialog> dlg;
    std::shared_ptr<FakeAppSle> first, second, third;
    int third_checks = 0;
};

TEST_F(Validation, TheFirstFailureGetsOneBoxAndTheStatus) {
    EXPECT_FALSE(dlg->PERFORMVALIDATIONS());
    EXPECT_EQ(log(), "Ungueltige Eingabe\tZu gross\t16\n");
    EXPECT_EQ(third_checks, 0);
    ASSERT_NE(dlg->STATUS(), nullptr);
    EXPECT_NE(dlg->STATUS(), second->FIELDSPEC()->STATUS());
    EXPECT_EQ(dlg->STATUS()->NAMESYM(), Symbol("ZUGROSS"));
    EXPECT_EQ(dlg->STATUS()->DESCRIPTION(), "Zu gross");
    EXPECT_EQ(dlg->STATUS()->HELPCONTEXT(), "Hilfe");

    // The control's own switch keeps the box away (a failure left pending would count as passed).
    second->default_error_msg = Usual(false);
    second->FIELDSPEC()->STATUS(nullptr);
    std::filesystem::remove(boxlog);
    EXPECT_FALSE(send(*dlg, "APPCHECKSTATUS").logic());
    EXPECT_EQ(log(), "");
    EXPECT_EQ(third_checks, 0);

    // All passing: TRUE and no status.
    second->FIELDSPEC(std::make_shared<FIELDSPEC>("ZWEI", "C", 10));
    EXPECT_TRUE(dlg->APPSTATUSOK());
    EXPECT_EQ(dlg->STATUS(), nullptr);
    EXPECT_EQ(third_checks, 1);
}

TEST_F(Validation, DialogNotificationsAskBeforeEditsAreLost) {
    // Without a server a move is always allowed.
    EXPECT_EQ(dlg->NOTIFY(NOTIFYINTENTTOMOVE, Usual()), Usual(true));
    EXPECT_EQ(log(), "");
    auto server = open(table);
    dlg->OSERVER = server;
    for (const auto& [answer, allowed] : {std::pair{"1,1", true}, std::pair{"1,2", false}}) {
        std::filesystem::remove(boxlog);
        setenv("KORVAN_BOXANSWER", answer, 1);   // the validation box, then OK or Cancel
        EXPECT_EQ(dlg->NOTIFY(NOTIFYINTENTTOMOVE, Usual()), Usual(allowed)) << answer;
        EXPECT_EQ(log(), "Ungueltige Eingabe\tZu gross\t16\n\tDie Eingaben werden verworfen !\t17\n");
    }
    // The server closes while a control is invalid: told, then let go.
    std::filesystem::remove(boxlog);
    unsetenv("KORVAN_BOXANSWER");
    dlg->LDBCLOSE = false;
    server->REGISTERCLIENT(dlg);
    dlg->NOTIFY(NOTIFYCLOSE, Usual());
    EXPECT_EQ(log(), "Ungueltige Eingabe\tZu gross\t16\n\tDie Eingaben werden verworfen !\t16\n");
    EXPECT_EQ(dlg->SERVER(), server);
    EXPECT_EQ(server->CLIENTCOUNT(), 0);
}

TEST_F(FormData, DialogFollowsItsServer) {
    auto dlg = std::make_shared<TestDialog>();
    auto name = edit(dlg.get(), 1, "NAME");
    auto grid = std::make_shared<FakeGrid>(dlg.get(), 9);
    dlg->REGISTERCONTROL(Usual(name));
    dlg->REGISTERTBROWSE(grid);
    auto server = open(table);
    ASSERT_TRUE(send(*dlg, "USE", {Usual(server), Usual(false)}).logic());
    EXPECT_FALSE(dlg->LDBCLOSE);

    // A deleted record is announced after the move.
    server->GOTO(2);
    ASSERT_TRUE(server->DELETE_());
    dlg->messages.clear();
    server->SKIP(0);
    ASSERT_FALSE(dlg->messages.empty());
    EXPECT_EQ(dlg->messages.back()->NAMESYM(), Symbol("DELETEDRECORD"));
    EXPECT_EQ(dlg->messages.back()->DESCRIPTION(), "*** Dieser Satz ist gelöscht!"_cp);
    EXPECT_EQ(name->TEXTVALUE(), "AAA");
    server->RECALL();
    server->GOTO(1);
    EXPECT_TRUE(dlg->messages.back()->DESCRIPTION().empty());

    // A field no control shows: only the grid's cell of that column.
    grid->calls.clear();
    dlg->NOTIFY(NOTIFYFIELDCHANGE, Usual(Symbol("ZAHL")));
    EXPECT_EQ(grid->calls, std::vector<std::string>{"REFRESHCELL 2"});

    // The server closes with valid controls: no box, the dialog keeps its reference.
    dlg->NOTIFY(NOTIFYCLOSE, Usual());
    EXPECT_EQ(log(), "");
    EXPECT_EQ(name->SERVER(), nullptr);
    EXPECT_EQ(dlg->SERVER(), server);

    // Anything but a data server is refused with the library's error box.
    EXPECT_FALSE(dlg->USE(Usual(ObjectPtr(make_hyperlabel("X")))));
    EXPECT_EQ(log(), "Fehler\t\t16\n");
}

TEST_F(FormData, ConditionedMovesOnBothTwins) {
    auto server = open(table);
    ASSERT_TRUE(server->CREATEORDER(Usual("NAME"), Usual((dir.path() / "T.CDX").string()), Usual("NAME")));
    server->SETORDER(Usual("NAME"));
    auto starts_ab = CodeBlock([&](const Array& a) {
        EXPECT_TRUE(a.size() == 1 && a[0].is_object());
        return Usual(LEFT(server->FIELDGET(Usual("NAME")).str(), 2) == "AB");
    });
    auto data = std::make_shared<APPDATAWINDOW>();
    auto dlg = std::make_shared<TestDialog>();
    // Without a table server the condition is not set.
    dlg->BROWSEWHILE(Usual("AB"), Usual("AB"), Usual(starts_ab));
    EXPECT_TRUE(dlg->ACONDITION.is_nil());
    data->USE(server);
    dlg->OSERVER = server;
    for (APPFORM<DATAWINDOW>* form : {static_cast<APPFORM<DATAWINDOW>*>(data.get())}) {
        form->BROWSEWHILE(Usual("AB"), Usual("AB"), Usual(starts_ab));
        EXPECT_TRUE(form->GOTOP());
        EXPECT_EQ(server->RECNO(), 3);   // ABC2 (AAA lies before the scope)
        EXPECT_TRUE(form->GOBOTTOM());
        EXPECT_EQ(server->RECNO(), 1);   // ABD
        EXPECT_FALSE(form->SKIPNEXT());
        EXPECT_EQ(server->RECNO(), 1);
        EXPECT_FALSE(send(*data, "GOTO", {Usual(2)}).logic());
        EXPECT_EQ(server->RECNO(), 1);
        EXPECT_EQ(form->GETTOPKEY(), Usual("AB"));
    }
    dlg->BROWSEFOR(Usual(CodeBlock([&](const Array&) { return Usual(server->RECNO() != 3); })));
    ASSERT_TRUE(dlg->ACONDITION.is_array());
    EXPECT_EQ((*dlg->ACONDITION.array())[0], Usual(""));
    EXPECT_TRUE(dlg->GOTOP());
    EXPECT_EQ(server->RECNO(), 2);   // AAA: no keys, only the filter
    EXPECT_TRUE(dlg->SKIP(Usual(1)));
    EXPECT_EQ(server->RECNO(), 1);   // ABC2 filtered out
    // DBCONDITION: a copy into the form, read from the grid when there is one.
    Array cond{Usual("A"), Usual("B"), Usual(Array{Usual(1)}), Usual()};
    dlg->DBCONDITION(Usual(cond));
    EXPECT_NE(dlg->ACONDITION.array().get(), nullptr);
    EXPECT_EQ(dlg->DBCONDITION(), dlg->ACONDITION);
    auto grid = std::make_shared<FakeGrid>(dlg.get(), 9);
    dlg->REGISTERTBROWSE(grid);
    EXPECT_EQ(dlg->DBCONDITION(), Usual("grid condition"));
    data->DESTROY();
}

// A server that counts its closes.
class ClosingServer : public DATASERVER {
public:
    bool CLOSE() override {
        ++closes;
        return true;
    }
    int closes = 0;
};

TEST_F(FormData, DataContainers) {
    auto dlg = std::make_shared<TestDialog>();
    auto own = std::make_shared<ClosingServer>();
    auto x1 = std::make_shared<ClosingServer>();
    auto x2 = std::make_shared<ClosingServer>();
    auto kept = std::make_shared<ClosingServer>();
    dlg->OSERVER = own;
    dlg->ADDDBCONTAINER(Usual(Symbol("X")), Usual(x1), Usual(false));
    dlg->ADDDBCONTAINER(Usual(Symbol("X")), Usual(x2));
    dlg->ADDDBCONTAINER(Usual(Symbol("K")), Usual(kept), Usual(false));
    dlg->ADDDBCONTAINER(Usual(Symbol("OWN")), Usual(own));
    dlg->ADDDBCONTAINER(Usual(Symbol("N")), Usual("no server"));
    const Usual live = dlg->GETDBCONTAINER();
    ASSERT_EQ(live.array()->size(), 4u);
    EXPECT_EQ(dlg->GETDBCONTAINER(Usual(Symbol("X"))), Usual(x1));
    EXPECT_TRUE(dlg->GETDBCONTAINER(Usual(Symbol("Y"))).is_nil());

    // Another form borrows the rows: its flags are FALSE.
    auto data = std::make_shared<APPDATAWINDOW>();
    data->COPYDBCONTAINER(Usual(dlg));
    ASSERT_EQ(data->ADBCONTAINER()->size(), 4u);
    EXPECT_EQ((*(*data->ADBCONTAINER())[1].array())[2], Usual(false));
    dlg->ADDDBCONTAINER(Usual(Symbol("L")), Usual(kept), Usual(false));
    EXPECT_EQ(live.array()->size(), 5u);

    // By name: the first row, whatever its flag.
    dlg->CLOSEDBCONTAINER(Usual(Symbol("X")));
    EXPECT_EQ(x1->closes, 1);
    EXPECT_EQ(dlg->GETDBCONTAINER(Usual(Symbol("X"))), Usual(x2));
    // All: only flagged rows, never the dialog's own server.
    dlg->CLOSEDBCONTAINER();
    EXPECT_EQ(x2->closes, 1);
    EXPECT_EQ(kept->closes, 0);
    EXPECT_EQ(own->closes, 0);
    EXPECT_TRUE(dlg->GETDBCONTAINER().is_nil());

    // The data window closes its own flagged server only while it may close it.
    auto mine = std::make_shared<ClosingServer>();
    auto window = std::make_shared<APPDATAWINDOW>();
    window->USE(mine);
    window->ADDDBCONTAINER(Usual(Symbol("M")), Usual(mine));
    window->LDBCLOSE = false;
    window->CLOSEDBCONTAINER();
    EXPECT_EQ(mine->closes, 0);
    // A grid as the source.
    auto grid = std::make_shared<FakeGrid>(window.get(), 9);
    grid->containers->push_back(Usual(Array{Usual(Symbol("G")), Usual(mine), Usual(false)}));
    window->COPYDBCONTAINER(Usual(grid), Usual(true));
    EXPECT_EQ((*(*window->ADBCONTAINER())[0].array())[2], Usual(true));
    window->LDBCLOSE = true;
    window->DESTROY();
    EXPECT_GE(mine->closes, 1);
    data->DESTROY();
}

} // namespace

namespace {

TEST_F(FormData, DataWindowValidatesAChangedControlWithoutWritingIt) {
    auto form = std::make_shared<APPDATAWINDOW>();
    auto name = edit(form.get(), 1, "NAME");
    auto server = open(table);
    send(*form, "USE", {Usual(server), Usual(false)});
    EXPECT_FALSE(form->LDBCLOSE);
    ASSERT_EQ(name->SERVER(), server);
    EXPECT_EQ(name->TEXTVALUE(), "ABD");
    auto spec = std::make_shared<FIELDSPEC>("NAME", "C", 10);
    spec->SETVALIDATION(Usual(CodeBlock([](const Array& a) { return Usual(RTRIM(a[0].str()) != "FALSCH"); })),
                        make_hyperlabel("FALSCH", "", "Nicht erlaubt"));
    name->FIELDSPEC(spec);
    type(*name, "FALSCH");
    EXPECT_FALSE(form->DOVALIDATE__(name.get()));
    ASSERT_NE(form->DATAWINDOW::STATUS(), nullptr);
    EXPECT_EQ(form->DATAWINDOW::STATUS()->DESCRIPTION(), "Nicht erlaubt");
    EXPECT_TRUE(name->VALUECHANGED());
    EXPECT_EQ(RTRIM(server->FIELDGET(Usual("NAME")).str()), "ABD");
    // The gather writes it; a valid text then passes.
    type(*name, "GUT");
    EXPECT_TRUE(form->DOVALIDATE__(name.get()));
    EXPECT_TRUE(send(*form, "APPOK").logic());
    EXPECT_EQ(name_at(table, 1), "GUT");
    form->DESTROY();
}

} // namespace
