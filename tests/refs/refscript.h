#pragma once
// Scripted runs of the address and literature windows: a fresh copy of the
// demo data per run and a look into its tables through kvtool.
#include <filesystem>
#include <string>

#include "app/scriptrun.h"

class RefScript : public ScriptRun {
protected:
    std::filesystem::path fresh_demo(const char* group = nullptr) {
        const std::filesystem::path copy = work_.path() / ("demo" + std::to_string(++copies_));
        kvtest::copy_demo_files(data(), copy);
        const std::string ini = kvtest::shell_quote(copy / "KORVAN.INI");
        kvtool("ini set " + ini + " Setup DataDir " + kvtest::shell_quote(copy));
        if (group) kvtool("ini set " + ini + " Setup Artengruppe " + group);
        return copy;
    }
    static std::string kvtool(const std::string& args) {
        return kvtest::run(std::string("'") + KV_KVTOOL + "' " + args).out;
    }
    // How many values of the table's records (deleted ones left out) are the
    // text, with the field's trailing blanks.
    static long rows_with(const std::filesystem::path& table, const std::string& value) {
        const std::string dump = kvtool("dbf dump " + kvtest::shell_quote(table));
        const std::string start = "\"" + value;
        long n = 0;
        for (std::size_t at = dump.find(start); at != std::string::npos; at = dump.find(start, at + 1)) {
            std::size_t end = at + start.size();
            while (end < dump.size() && dump[end] == ' ') ++end;
            if (end < dump.size() && dump[end] == '"') ++n;
        }
        return n;
    }
    // The record count of the table's header ("" when it does not open).
    static std::string records(const std::filesystem::path& table) {
        const std::string s = kvtool("dbf struct " + kvtest::shell_quote(table));
        const auto at = s.find("records ");
        return at == std::string::npos ? std::string() : s.substr(at + 8, s.find('\n', at) - at - 8);
    }
    kvtest::TempDir work_;
    int copies_ = 0;
};
