#pragma once
// A data directory with DATEN and INDEX folders, the message-box log, an
// error handler that takes the default result, and a small find-record-like
// server over DATEN\LABCDEAV.DBF with the orders "Gelöscht" and "Art".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "data/mydbserver.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "support/tempdir.h"

namespace kvtest {

namespace fs = std::filesystem;
using kv::operator""_cp;

inline kv::Array lab_layout() {
    using kv::Array;
    using kv::Usual;
    return Array{Usual(Array{"ART", "C", 4, 0}), Usual(Array{"ORTSNAME", "C", 20, 0}), Usual(Array{"ANZAHL", "N", 6, 0}),
                 Usual(Array{"DATUM", "D", 8, 0}), Usual(Array{"FLAG", "L", 1, 0}), Usual(Array{"KOMMENT", "M", 10, 0})};
}

inline kv::Usual no_block() {
    return kv::Usual(kv::CodeBlock([](const kv::Array&) { return kv::Usual(); }));
}

// Order rows as a subclass sets them: bare index-file name, no unique flag.
inline kv::Array lab_orders(bool with_art = true, const std::string& file = "LABCDEAV") {
    using kv::Array;
    using kv::Usual;
    Array rows{Usual(Array{Usual("Gelöscht"_cp), Usual(file), Usual("GELOES"), Usual("DELETED()"), no_block()})};
    if (with_art) rows.emplace_back(Array{Usual("Art"), Usual(file), Usual("ART"), Usual("ART"), no_block()});
    return rows;
}

class LabServer : public kv::MYDBSERVER {
public:
    // Opens DATEN\<name> of the data directory with the CDX driver.
    static std::shared_ptr<LabServer> open(const std::string& data_dir, const std::string& name = "LABCDEAV.DBF",
                                           kv::Array orders = lab_orders()) {
        auto s = std::make_shared<LabServer>();
        s->FIELDARRAY(kv::Usual(lab_layout()));
        s->INDEXARRAY(std::move(orders));
        s->INIT(kv::Usual(data_dir + "/DATEN/" + name), kv::Usual(), kv::Usual(false), kv::Usual("DBFCDX"));
        return s;
    }
    // Refuses the engine's deletion when set.
    bool refuse_delete = false;

protected:
    bool engine_delete() override { return refuse_delete ? false : kv::MYDBSERVER::engine_delete(); }
};

class DataDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp.path() / "DATEN");
        fs::create_directories(tmp.path() / "INDEX");
        dir = tmp.str();
        kv::SETGLOBAL("DATENPATH", kv::Usual(dir));
        kv::runtime().default_dir = dir;
        kv::runtime().deleted_hidden = true;
        kv::runtime().exclusive = false;
        boxlog = tmp.path() / "boxes.log";
        setenv("KORVAN_BOXLOG", boxlog.c_str(), 1);
        unsetenv("KORVAN_BOXANSWER");
        kv::set_error_handler([this](const kv::ErrorPtr& e) {
            errors.push_back(e);
            return kv::Usual(false);
        });
    }
    void TearDown() override {
        unsetenv("KORVAN_BOXLOG");
        unsetenv("KORVAN_BOXANSWER");
        kv::set_error_handler({});
    }

    // The message boxes shown so far, one "caption TAB text TAB style" line each (UTF-8).
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        std::ifstream in(boxlog);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    fs::path table() const { return tmp.path() / "DATEN" / "LABCDEAV.DBF"; }
    fs::path cdx() const { return tmp.path() / "INDEX" / "LABCDEAV.CDX"; }

    // A table with the records given (ART values) and their index file built.
    std::shared_ptr<LabServer> filled(const std::vector<std::string>& arts) {
        auto s = LabServer::open(dir);
        for (const auto& a : arts) {
            s->APPEND();
            s->FIELDPUT(kv::Usual("ART"), kv::Usual(a));
            s->FIELDPUT(kv::Usual("ORTSNAME"), kv::Usual("Ort " + a));
            s->FIELDPUT(kv::Usual("ANZAHL"), kv::Usual(3));
            s->COMMIT();
        }
        s->INDEXSERVER();
        return s;
    }

    TempDir tmp;
    std::string dir;
    fs::path boxlog;
    std::vector<kv::ErrorPtr> errors;
};

inline std::string kvtool(const std::string& args) {
    return run(std::string(KV_KVTOOL) + " " + args).out;
}

} // namespace kvtest
