/*
 * Gives the records of a DBF table as text in two independent ways: our_dump reads them through
 * DbfTable, dbfread_dump has a Python script read them with the dbfread module, which have_dbfread
 * looks for first. In our_dump a record is one line of number, deletion mark and UTF-8 fields,
 * parted by tabs. ErrorLog collects the runtime's errors while it lives.
 */
#include "dbf_test_util.h"

#include <cstdio>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "support/tempdir.h"

namespace dbftest {

namespace {
const char* python = "/usr/bin/python3";
std::string script() { return std::string(KV_FIXTURES) + "/../platform/xbase/dbfread_dump.py"; }
// Tabs and line ends structure the dump, so those inside a value are escaped; doubling the
// backslash keeps a literal \t distinct from a tab.
std::string esc(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '\\') r += "\\\\";
        else if (c == '\t') r += "\\t";
        else if (c == '\r') r += "\\r";
        else if (c == '\n') r += "\\n";
        else r += c;
    }
    return r;
}
} // namespace

ErrorLog::ErrorLog() {
    // The handler holds this object's address, so the destructor has to take it out again.
    kv::set_error_handler([this](const kv::ErrorPtr& e) -> kv::Usual {
        errors.push_back(e);
        return kv::Usual(false);
    });
}
ErrorLog::~ErrorLog() { kv::set_error_handler(nullptr); }

std::string fixture(const std::string& name) { return std::string(KV_FIXTURES) + "/xbase/" + name; }

std::string our_dump(kv::xbase::DbfTable& t) {
    std::string out;
    const bool hidden = kv::runtime().deleted_hidden;
    // Deleted records belong in the dump, marked with a star. The setting is shared by the whole
    // runtime and is put back after the loop.
    kv::runtime().deleted_hidden = false;
    for (t.go_top(); !t.eof(); t.skip(1)) {
        out += std::to_string(t.recno()) + "\t" + (t.deleted() ? "*" : " ");
        for (int i = 0; i < t.field_count(); ++i) {
            const auto& f = t.layout()[static_cast<std::size_t>(i)];
            kv::Usual v = t.get(i);
            std::string s;
            switch (f.type) {
            case 'C': {
                s = v.str();
                while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
                break;
            }
            case 'N': {
                char b[64];
                // Uses the field's own decimals: 2.5 with two gives "2.50".
                std::snprintf(b, sizeof b, "%.*f", f.decimals, v.num());
                s = b;
                break;
            }
            case 'D': s = v.date().empty() ? std::string() : kv::DTOS(v.date()); break;
            case 'L': s = v.logic() ? "T" : "F"; break;
            default: s = v.str();
            }
            out += "\t" + esc(kv::cp1252_to_utf8(s));
        }
        out += "\n";
    }
    kv::runtime().deleted_hidden = hidden;
    return out;
}

std::string our_dump(const std::filesystem::path& table) {
    kv::xbase::DbfTable t;
    kv::xbase::OpenOptions o;
    o.read_only = true;
    if (!t.open(table, o)) return "open failed";
    return our_dump(t);
}

bool have_dbfread() {
    return kvtest::run(std::string(python) + " -c 'import dbfread' 2>/dev/null").exit_code == 0;
}

std::string dbfread_dump(const std::filesystem::path& table, const std::string& encoding) {
    auto r = kvtest::run(std::string(python) + " " + script() + " '" + table.string() + "' " + encoding + " 2>&1");
    return r.exit_code == 0 ? r.out : "dbfread failed: " + r.out;
}

} // namespace dbftest
