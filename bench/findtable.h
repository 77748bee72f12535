/*
 * Writes a find table in one exclusive pass and returns the species codes it drew from. A single
 * generator with a fixed seed goes by reference from make_find_table through fill_find_record to
 * word, so adding, dropping or moving one draw changes all values after it. The orders are only
 * listed here as tag and key; building them is left to the user of the table, once it has been
 * closed.
 */
#pragma once
// The find-record table of the benchmarks: 100 000 records in the find
// table's layout with random species codes, dates, places and coordinates,
// and the find table's thirteen orders.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/dbmelvos.h"
#include "data/indexkeys.h"
#include "platform/runtime/cp1252.h"
#include "platform/xbase/dbftable.h"

namespace benchdata {

constexpr int kRecords = 100000;

struct OrderRow {
    const char* tag;
    const char* key;
};
inline constexpr OrderRow kOrders[] = {
    {"OHNEIND", "RECNO()"},
    {"DATUM", "DatumIndex(DATUM)"},
    {"ART", "ART"},
    {"ART_ORT", "ART + ORTLOKAL"},
    {"BIO_ART", "BIOTOP + ART"},
    {"QUA_LOKAL", "QUADR + ORTLOKAL"},
    {"MTB_LOKAL", "Substr(QUADR,1,4) + ORTLOKAL"},
    {"Ortsname", "ORTSNAME"},
    {"CODE_DATUM", "ARTCODE+DTOC(DatumIndex(DATUM))"},
    {"REFNR", "REFNR"},
    {"GK_R", "GK_R"},
    {"GELOES", "DELETED()"},
    {"UPPERORT", "UPPER(Umlaut(ORTSNAME))"},
};

inline std::string word(std::mt19937& rng, int len) {
    using kv::operator""_cp;
    // 27 letters in code page 1252, one byte each, so picking a single byte never cuts an umlaut
    // in half as it would in UTF-8.
    static const std::string letters = "ABCDEFGHIJKLMNOPRSTUVWZ"_cp + "ÄÖÜß"_cp;
    std::string s;
    for (int i = 0; i < len; ++i) s += letters[rng() % letters.size()];
    return s;
}

// Fills one record with random values.
inline void fill_find_record(kv::xbase::DbfTable& t, std::mt19937& rng, const std::vector<std::string>& arts, int r) {
    using kv::Usual;
    t.put(0, Usual(arts[rng() % arts.size()]));
    t.put(1, Usual(std::to_string(1000000 + rng() % 9000000)));
    char date[32];
    // Days stop at 28, so each date exists in every month, February included.
    std::snprintf(date, sizeof date, "%02u.%02u.%04u", unsigned(1 + rng() % 28), unsigned(1 + rng() % 12),
                  unsigned(1950 + rng() % 70));
    std::string ds = date;
    // Every fifth record holds a span instead of a day, such as 05.03.1987-05.03.1987, with both
    // ends equal.
    if (r % 5 == 0) ds += "-" + ds;
    t.put(2, Usual(ds));
    t.put(5, Usual(word(rng, 3 + int(rng() % 20))));
    t.put(6, Usual(word(rng, 10 + int(rng() % 40))));
    t.put(8, Usual(double(3400000 + rng() % 200000)));
    t.put(9, Usual(double(5600000 + rng() % 200000)));
    // Gives 3000-11 to 4999-43.
    t.put(10, Usual(std::to_string(3000 + rng() % 2000) + "-" + std::to_string(11 + rng() % 33)));
    t.put(19, Usual(word(rng, 6)));
    t.put(34, Usual(double(rng() % 50000)));
}

// Creates the table; the species codes used.
inline std::vector<std::string> make_find_table(const std::filesystem::path& table, int records = kRecords) {
    using kv::Usual;
    using kv::xbase::DbfTable;
    kv::register_index_key_functions();
    DbfTable::create(table, kv::layout_from_array(kv::KORVAN_KVL()));
    DbfTable t;
    t.open(table, {false, false, "DBFCDX"});
    std::mt19937 rng(42);
    std::vector<std::string> arts;
    for (int i = 0; i < 400; ++i) arts.push_back(word(rng, 4));
    for (int r = 1; r <= records; ++r) {
        t.append();
        fill_find_record(t, rng, arts, r);
    }
    t.commit();
    // Closed here so that the caller can open the table in its own mode.
    t.close();
    return arts;
}

} // namespace benchdata
