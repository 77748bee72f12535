#pragma once
// A test over a fresh copy of the demo data directory, made the program's
// data directory in-process: engine errors are collected, boxes logged as
// "caption TAB text TAB style" and answered with `answer`, tables read by field.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "core/globals.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "support/demosuite.h"

namespace kvtest {

class DemoCopy : public DemoSuite {
protected:
    void SetUp() override {
        DemoSuite::SetUp();
        kvtest::copy_demo_files(data(), dir.path() / "d");
        data_dir = kv::program_path(dir.path() / "d");
        kv::SETGLOBAL("DATENPATH", kv::Usual(data_dir));
        kv::SETGLOBAL("OPENPATH", kv::Usual(data_dir + "\\DATEN\\"));
        kv::runtime().default_dir = data_dir + "\\";
        kv::runtime().deleted_hidden = true;
        kv::set_error_handler([this](const kv::ErrorPtr& e) {
            errors.push_back(e->DESCRIPTION);
            error_lines.push_back(kv::error_line(*e));
            return kv::Usual(false);
        });
    }
    void TearDown() override { kv::set_error_handler({}); }

    unsigned box(const std::string& caption, const std::string& text, unsigned style) {
        boxes.push_back(caption + "\t" + text + "\t" + std::to_string(style));
        return answer;
    }
    std::filesystem::path file(const std::string& name) const { return dir.path() / "d" / "DATEN" / name; }
    // Every file of the data directory with its bytes, by path.
    std::map<std::string, std::string> every_file() const {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path() / "d"))
            if (e.is_regular_file()) out[e.path().string()] = read_file(e.path());
        return out;
    }
    // A field of every live record in record order.
    std::vector<std::string> column(const std::string& table, const char* field) {
        kv::DBSERVER s(kv::Usual(file(table).string()), kv::Usual(true), kv::Usual(true), kv::Usual("DBFCDX"));
        std::vector<std::string> out;
        for (s.GOTOP(); !s.EOF_(); s.SKIP(1)) {
            const kv::Usual v = s.FIELDGET(kv::Usual(field));
            out.push_back(v.is_string() ? v.str() : std::to_string(static_cast<long>(v.num())));
        }
        return out;
    }

    // The number fields of every record as stored, blanks kept, but the ones named.
    std::vector<std::string> stored_numbers(const std::string& table, const std::vector<std::string>& skip = {}) {
        kv::DBSERVER s(kv::Usual(file(table).string()), kv::Usual(true), kv::Usual(true), kv::Usual("DBFCDX"));
        const kv::xbase::DbfTable& t = s.table();
        std::vector<std::string> out;
        for (s.GOTOP(); !s.EOF_(); s.SKIP(1)) {
            std::string line;
            for (int i = 0; i < t.field_count(); ++i) {
                const kv::xbase::FieldDef& f = t.layout()[static_cast<std::size_t>(i)];
                if (f.type != 'N' || std::find(skip.begin(), skip.end(), f.name) != skip.end()) continue;
                line += f.name + "=\"" + std::string(t.raw_field(t.record(), i)) + "\" ";
            }
            out.push_back(line);
        }
        return out;
    }
    // Whether the field of each record holds nothing but blanks (a find without a card has no REFNR).
    std::vector<bool> blank_in(const std::string& table, const char* field) {
        kv::DBSERVER s(kv::Usual(file(table).string()), kv::Usual(true), kv::Usual(true), kv::Usual("DBFCDX"));
        std::vector<bool> out;
        for (s.GOTOP(); !s.EOF_(); s.SKIP(1)) out.push_back(s.table().field_blank(s.table().field_index(field)));
        return out;
    }
    // Every record's count of a value in a field.
    long count_of(const std::string& table, const char* field, const std::string& value) {
        const std::vector<std::string> values = column(table, field);
        return static_cast<long>(std::count(values.begin(), values.end(), value));
    }

    TempDir dir;
    std::string data_dir;
    unsigned answer = 6;
    std::vector<std::string> boxes;
    std::vector<std::string> errors;
    // The same errors as the program's box says them: the text, the file, the cause.
    std::vector<std::string> error_lines;
};

} // namespace kvtest
