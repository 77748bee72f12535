#pragma once
// A data directory with DATEN and INDEX folders for the file-set tables:
// DATENPATH and the default directory point at it, OPENPATH is unset,
// message boxes go to a log, and engine errors take their default result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "data/entryfiles.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "support/tempdir.h"

namespace kvtest {

namespace fs = std::filesystem;

// An owner that answers the entry form's file-name accessors.
class FilesOwner : public kv::Object, public kv::EntryFiles {
public:
    std::string melvos = "VABCDEAV.DBF";
    std::string nest = "VABCDENK.DBF";
    std::string art = "ART_REFV.DBF";
    std::string MELVOSDATEI() const override { return melvos; }
    std::string NESTDATEI() const override { return nest; }
    std::shared_ptr<kv::FILESPEC> OFSART() const override { return std::make_shared<kv::FILESPEC>(art); }
};

class FileSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp.path() / "DATEN");
        fs::create_directories(tmp.path() / "INDEX");
        dir = tmp.str();
        kv::SETGLOBAL("DATENPATH", kv::Usual(dir));
        kv::FUNGLOBAL(kv::Symbol("OPENPATH"), kv::Usual(), kv::Symbol("KILL"));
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
        kv::FUNGLOBAL(kv::Symbol("OPENPATH"), kv::Usual(), kv::Symbol("KILL"));
        unsetenv("KORVAN_BOXLOG");
        kv::set_error_handler({});
    }

    // The message boxes shown so far, one "caption TAB text TAB style" line each (UTF-8).
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        std::ifstream in(boxlog);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    // The records of a server along an order: the named field's values as text (trimmed).
    static std::vector<std::string> walk(kv::DBSERVER& s, const std::string& order, const std::string& field) {
        std::vector<std::string> out;
        EXPECT_TRUE(s.SETORDER(kv::Usual(order))) << order;
        for (s.GOTOP(); !s.EOF_(); s.SKIP(1)) {
            kv::Usual v = s.FIELDGET(kv::Usual(field));
            out.push_back(v.is_number() ? std::to_string(v.integer()) : kv::TRIM(v.str()));
        }
        return out;
    }

    TempDir tmp;
    std::string dir;
    fs::path boxlog;
    std::vector<kv::ErrorPtr> errors;
};

inline std::string kvtool(const std::string& args) { return run(std::string(KV_KVTOOL) + " " + args).out; }

} // namespace kvtest
