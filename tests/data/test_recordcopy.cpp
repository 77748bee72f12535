// Records copied between tables of the same field types: a number, date or
// logical left blank stays blank in the copy, whichever way the copy goes
// (field copies into a plain or a buffered server, a pending append,
// COPYAPPEND, the engine's append from another table), and a target field
// of another width takes a blank of its own width.
#include <functional>

#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbserver.h"
#include "support/dbfbytes.h"
#include "test_mydbserver_fixture.h"

namespace kvtest {
namespace {

using kv::Usual;

using RecordCopy = DataDirTest;

// The fields compared as stored (the memo by its text).
const char* const kFields[] = {"ART", "ORTSNAME", "ANZAHL", "DATUM", "FLAG"};

TEST_F(RecordCopy, BlankFieldsStayBlankInEveryCopy) {
    // The source: record 1 blank but its species and memo, record 2 with a
    // count of 0, a date and a false flag.
    {
        auto s = LabServer::open(dir, "QUELLEAV.DBF", lab_orders(true, "QUELLEAV"));
        kv::xbase::DbfTable& t = s->table();
        ASSERT_TRUE(t.append() && t.put(0, Usual("Erdk")) && t.put(5, Usual("Notiz")) && t.commit());
        ASSERT_TRUE(t.append() && t.put(0, Usual("Gras")) && t.put(2, Usual(0)) &&
                    t.put(3, Usual(kv::Date::from_ymd(2020, 5, 1))) && t.put(4, Usual(false)) && t.commit());
        s->CLOSE();
    }
    const fs::path source = tmp.path() / "DATEN" / "QUELLEAV.DBF";
    ASSERT_EQ(dbf_stored(source, 1, "ANZAHL"), std::string(6, ' '));

    enum class Target { Plain, Buffered };
    struct Case {
        const char* what;
        Target target;
        // Copies the source's current record into the target's table (open as target says).
        std::function<bool(LabServer& from, kv::DBSERVER& to)> copy;
    };
    const Case cases[] = {
        {"field copies into an appended record of a plain server", Target::Plain,
         [](LabServer& from, kv::DBSERVER& to) { return to.APPEND() && kv::copy_fields(from, to) && to.COMMIT(); }},
        {"field copies into a buffered server's pending append", Target::Buffered,
         [](LabServer& from, kv::DBSERVER& to) { return to.APPEND() && kv::copy_fields(from, to) && to.COMMIT(); }},
        {"field copies over a record of a buffered server", Target::Buffered,
         [](LabServer& from, kv::DBSERVER& to) {
             auto& s = dynamic_cast<kv::MYDBSERVER&>(to);
             // A record with values in every field, overwritten by the copy.
             if (!s.APPEND() || !s.FIELDPUT(Usual("ANZAHL"), Usual(9)).num() || !s.COMMIT() || !s.RECORDLOCK()) return false;
             return kv::copy_fields(from, s) && s.COMMIT();
         }},
        {"COPYAPPEND from another server", Target::Buffered,
         [](LabServer& from, kv::DBSERVER& to) {
             auto& s = dynamic_cast<kv::MYDBSERVER&>(to);
             return s.COPYAPPEND(std::dynamic_pointer_cast<kv::DATASERVER>(from.shared_from_this())) && s.COMMIT();
         }},
    };
    // The source's own record copied by COPYAPPEND lands in the source table: checked after the cases.
    for (long rec : {1L, 2L}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", record " + std::to_string(rec));
            auto from = LabServer::open(dir, "QUELLEAV.DBF", lab_orders(true, "QUELLEAV"));
            ASSERT_TRUE(from->GOTO(rec));
            const std::string name = "ZIEL" + std::to_string(&c - cases) + "AV";
            std::shared_ptr<kv::DBSERVER> to;
            if (c.target == Target::Buffered) {
                to = LabServer::open(dir, name + ".DBF", lab_orders(true, name));
            } else {
                ASSERT_TRUE(from->COPYSTRUCTURE(Usual(dir + "/DATEN/" + name + ".DBF")));
                to = std::make_shared<kv::DBSERVER>(Usual(dir + "/DATEN/" + name + ".DBF"), Usual(true), Usual(false),
                                                    Usual("DBFCDX"));
            }
            ASSERT_TRUE(to->USED());
            ASSERT_TRUE(c.copy(*from, *to));
            const long last = to->LASTREC();
            EXPECT_EQ(to->table().layout().size(), 6u);
            to->GOTO(last);
            EXPECT_EQ(to->FIELDGET(Usual("KOMMENT")).str(), rec == 1 ? "Notiz" : "");
            to->CLOSE();
            from->CLOSE();
            const fs::path target = tmp.path() / "DATEN" / (name + ".DBF");
            for (const char* f : kFields)
                EXPECT_EQ(dbf_stored(target, static_cast<unsigned long>(last), f), dbf_stored(source, rec, f)) << f;
        }
        // The buffered server's copy of its own current record.
        auto own = LabServer::open(dir, "QUELLEAV.DBF", lab_orders(true, "QUELLEAV"));
        ASSERT_TRUE(own->GOTO(rec));
        ASSERT_TRUE(own->COPYAPPEND() && own->COMMIT());
        const long last = own->LASTREC();
        own->CLOSE();
        for (const char* f : kFields)
            EXPECT_EQ(dbf_stored(source, static_cast<unsigned long>(last), f), dbf_stored(source, rec, f)) << f;
    }

    // The engine's append from another table: every record.
    ASSERT_TRUE(kv::DBCREATE(dir + "/DATEN/ALLEAV.DBF", lab_layout(), "DBFCDX"));
    {
        kv::DBSERVER all(Usual(dir + "/DATEN/ALLEAV.DBF"), Usual(true), Usual(false), Usual("DBFCDX"));
        auto from = LabServer::open(dir, "QUELLEAV.DBF", lab_orders(true, "QUELLEAV"));
        ASSERT_TRUE(all.APPENDFROM(*from));
        from->CLOSE();
        all.CLOSE();
    }
    for (unsigned long rec : {1UL, 2UL})
        for (const char* f : kFields) EXPECT_EQ(dbf_stored(tmp.path() / "DATEN" / "ALLEAV.DBF", rec, f), dbf_stored(source, rec, f)) << f;

    // A wider number field takes a blank of its own width; a value goes by value.
    kv::Array wide = lab_layout();
    (*wide[2].array())[2] = Usual(9);
    ASSERT_TRUE(kv::DBCREATE(dir + "/DATEN/BREITAV.DBF", wide, "DBFCDX"));
    kv::DBSERVER to(Usual(dir + "/DATEN/BREITAV.DBF"), Usual(true), Usual(false), Usual("DBFCDX"));
    auto from = LabServer::open(dir, "QUELLEAV.DBF", lab_orders(true, "QUELLEAV"));
    for (long rec : {1L, 2L}) {
        ASSERT_TRUE(from->GOTO(rec));
        ASSERT_TRUE(to.APPEND() && kv::copy_fields(*from, to) && to.COMMIT());
    }
    from->CLOSE();
    to.CLOSE();
    EXPECT_EQ(dbf_stored(tmp.path() / "DATEN" / "BREITAV.DBF", 1, "ANZAHL"), std::string(9, ' '));
    EXPECT_EQ(dbf_stored(tmp.path() / "DATEN" / "BREITAV.DBF", 2, "ANZAHL"), std::string(8, ' ') + "0");
    EXPECT_TRUE(errors.empty());
}

} // namespace
} // namespace kvtest
