#pragma once
// The folders the tests of whole-set commands work in: the demo data in
// ROOT/D (without its map pictures: the tests read the folder whole), a
// backup of its birds' set in ROOT/B made before a find was added to the
// set, and stand-ins of the set's index files in D/INDEX.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/usual.h"
#include "platform/xbase/dbftable.h"
#include "support/demodir.h"
#include "support/demosuite.h"
#include "support/tempdir.h"

namespace kvtest {

inline const char* const kBirdsSet[] = {"AV.DBF", "NK.DBF", "AD.DBF", "LI.DBF", "AV.FPT"};

// backup_differs: every file of the backup a byte longer than the set's, so
// that no file of it equals the set's by chance.
inline void make_birds_set(const std::filesystem::path& data, const std::filesystem::path& root, bool backup_differs) {
    namespace fs = std::filesystem;
    copy_demo_files(data, root / "D", false);
    fs::create_directories(root / "B");
    for (const char* k : kBirdsSet) {
        const fs::path set_file = root / "D" / "DATEN" / (std::string("VBASIS") + k), backup = root / "B" / (std::string("VBASIS") + k);
        if (backup_differs)
            write_file(backup, read_file(set_file) + "\x1a");
        else
            fs::copy_file(set_file, backup);
    }
    kv::xbase::DbfTable t;
    ASSERT_TRUE(t.open(root / "D" / "DATEN" / "VBASISAV.DBF"));
    ASSERT_TRUE(t.append() && t.put(t.field_index("ORTSNAME"), kv::Usual(std::string("Ratzeburg"))) && t.commit());
    t.close();
    fs::create_directories(root / "D" / "INDEX");
    for (const char* k : {"AV", "NK", "AD"}) write_file(root / "D" / "INDEX" / (std::string("VBASIS") + k + ".CDX"), k);
}

// A suite over those folders, laid out anew in a folder of its own by lay_out().
class BirdsSetSuite : public DemoSuite {
protected:
    void lay_out(bool backup_differs) {
        tmp.emplace();
        ASSERT_NO_FATAL_FAILURE(make_birds_set(data(), root(), backup_differs));
    }
    // The same with a backup that differs, and empty folders beside it.
    void lay_out_with(std::initializer_list<const char*> folders) {
        ASSERT_NO_FATAL_FAILURE(lay_out(true));
        for (const char* f : folders) std::filesystem::create_directories(root() / f);
    }
    const std::filesystem::path& root() const { return tmp->path(); }
    std::filesystem::path D(const std::string& rel) const { return root() / "D" / rel; }
    std::filesystem::path B(const std::string& rel) const { return root() / "B" / rel; }
    // The set's five files as they are in a folder (a missing one as empty).
    std::map<std::string, std::string> set_in(const std::filesystem::path& dir) const {
        std::map<std::string, std::string> f;
        for (const char* k : kBirdsSet) {
            const std::filesystem::path p = dir / (std::string("VBASIS") + k);
            f[k] = std::filesystem::exists(p) ? read_file(p) : std::string();
        }
        return f;
    }
    // The files whose names begin so in a folder.
    std::vector<std::string> named(const std::filesystem::path& dir, const std::string& begin) const {
        std::vector<std::string> out;
        for (const auto& [name, bytes] : folder_contents(dir))
            if (name.rfind(begin, 0) == 0) out.push_back(name);
        return out;
    }

    std::optional<TempDir> tmp;
};

} // namespace kvtest
