/*
 * Gives each table test a data directory of its own and points the program's process-wide state at
 * it. SetUp builds the folders, registers the table classes and fills the globals before a test
 * body opens a server; the error handler and the feedback log then collect what the servers
 * report, for the test to read through errors and feedback(). TearDown takes back the handler, the
 * environment variables and the globals, since these outlive the fixture object. Tests write their
 * tables with make_table and row, then open them through the server under test.
 */
#pragma once
// A data directory with INDEX and DATEN folders, the named globals the
// reference-table servers read (DATENPATH, REFLIST), the feedback-dialog log
// and an error handler that records errors and takes the default result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "data/indexkeys.h"
#include "data/tables/referencetables.h"
#include "data/tables/tablesupport.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "support/tempdir.h"

namespace tabletest {

namespace fs = std::filesystem;
using kv::Array;
using kv::Usual;
using kv::operator""_cp;

// The eight configured table names, in REFLIST order.
inline const std::vector<std::string>& reflist_names() {
    static const std::vector<std::string> n{"DB_VERH.DBF",  "DB_ANZSP.DBF", "BIOTOPE.DBF",  "DB_ORTRE.DBF",
                                            "DB_QUELL.DBF", "DB_NACHW.DBF", "DB_SCHUG.DBF", "db_Sperr.dbf"};
    return n;
}

class TablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp.path() / "DATEN");
        dir = tmp.str();
        kv::register_index_key_functions();
        kv::register_reference_table_classes();
        kv::SETGLOBAL("DATENPATH", Usual(dir));
        Array names;
        for (const auto& n : reflist_names()) names.emplace_back(n);
        kv::SETGLOBAL("REFLIST", Usual(names));
        // OPENPATH would send the set lists to another folder; it is removed so that a test starts
        // with them in DATEN.
        kv::FUNGLOBAL(kv::Symbol("OPENPATH"), Usual(), kv::Symbol("KILL"));
        kv::runtime().default_dir = dir;
        kv::runtime().deleted_hidden = true;
        kv::runtime().exclusive = false;
        feedbacklog = tmp.path() / "feedback.log";
        setenv("KORVAN_FEEDBACKLOG", feedbacklog.c_str(), 1);
        setenv("KORVAN_BOXLOG", (tmp.path() / "boxes.log").c_str(), 1);
        // The handler captures this fixture, so TearDown has to take it out before the object is
        // destroyed.
        kv::set_error_handler([this](const kv::ErrorPtr& e) {
            errors.push_back(e);
            return Usual(false);
        });
    }
    void TearDown() override {
        kv::set_error_handler(nullptr);
        unsetenv("KORVAN_FEEDBACKLOG");
        unsetenv("KORVAN_BOXLOG");
        kv::runtime().default_dir.clear();
        kv::AXITGLOBAL();
    }

    fs::path path(const std::string& name) const { return tmp.path() / name; }

    // Creates a table with rows of values in field order.
    void make_table(const std::string& name, const Array& layout, const std::vector<Array>& rows) {
        const std::string file = (tmp.path() / name).string();
        // A failed assertion leaves just this helper, not the test that called it.
        ASSERT_TRUE(kv::DBCREATE(file, layout, "DBFCDX")) << file;
        kv::DBSERVER s(Usual(file), Usual(false), Usual(false), Usual("DBFCDX"));
        ASSERT_TRUE(s.USED()) << file;
        for (const Array& r : rows) {
            ASSERT_TRUE(s.APPEND());
            // Field positions count from 1 and array elements from 0, so r[0] goes into field 1; a
            // shorter row leaves the later fields as APPEND made them.
            for (std::size_t i = 0; i < r.size(); ++i) s.FIELDPUT(Usual(static_cast<long>(i + 1)), r[i]);
            s.COMMIT();
        }
        s.CLOSE();
    }

    std::vector<std::string> feedback() const {
        std::vector<std::string> out;
        // Without a log file the stream fails at once and the result is empty.
        std::ifstream in(feedbacklog);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    long feedback_count(const std::string& line) const {
        auto f = feedback();
        return static_cast<long>(std::count(f.begin(), f.end(), line));
    }

    kvtest::TempDir tmp;
    std::string dir;
    fs::path feedbacklog;
    std::vector<kv::ErrorPtr> errors;
};

inline Array row(std::initializer_list<Usual> values) { return Array(values); }

} // namespace tabletest
