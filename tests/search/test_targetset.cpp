// A target set written in a work folder and moved into place as a whole: a
// move refused half way puts back the files already moved, and files that
// cannot be put back stay in the work folder the error names.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/xbase/osfile.h"
#include "search/targetset.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::folder_contents;
using kvtest::write_file;

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

TEST(StagedTarget, ARefusedMovePutsBackWhatWasAlreadyMoved) {
    struct Case {
        const char* what;
        const char* taken;   // a table's place taken by a folder, or nullptr
        bool stuck;          // the replaced files cannot be put back (their syncs fail)
    } const cases[] = {
        {"every table moved", nullptr, false},
        {"the find table, moved last, refused", "LZIEL_AV.DBF", false},
        {"the literature list refused", "LZIEL_LI.DBF", false},
        {"the find table refused, nothing can be put back", "LZIEL_AV.DBF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir dir;
        fs::create_directories(dir / "INDEX");
        for (const char* name : {"LZIEL_AV.DBF", "LZIEL_AV.FPT", "LZIEL_AD.DBF", "LZIEL_LI.DBF"})
            if (!c.taken || std::string(name) != c.taken) write_file(dir / name, std::string("old ") + name);
        if (c.taken) write_file(dir / c.taken / "INHALT", "occupied");
        const std::map<std::string, std::string> before = folder_contents(dir.path());
        const std::set<std::string> names = entries(dir.path());

        int refusals = 0;
        std::string said;
        bool retry_offered = false;
        kv::set_error_handler([&](const kv::ErrorPtr& e) {
            ++refusals;
            said = e->DESCRIPTION;
            retry_offered = e->CANRETRY;
            return kv::Usual(false);
        });
        // The files laid aside in the work folder's ~old cannot be written to the disk again.
        if (c.stuck)
            kv::xbase::set_sync_fault([](const fs::path& p) { return p.parent_path().filename() == "~old" ? EIO : 0; });
        fs::path work_folder;
        bool committed = false;
        {
            kv::StagedTarget staged(kv::TargetNames(kv::program_path(dir / "LZIEL_AV.DBF")), kv::program_path(dir.path()),
                                    false);
            ASSERT_TRUE(staged.prepare(false));
            const kv::TargetNames& work = staged.work();
            work_folder = kv::resolve_path(work.find).parent_path();
            for (const std::string* name : {&work.find, &work.addresses, &work.literature})
                write_file(kv::resolve_path(*name), "new " + kv::path_file(*name));
            write_file(kv::resolve_path(work.find).replace_extension(".FPT"), "new memo");
            committed = staged.commit();
        }
        kv::set_error_handler({});
        kv::xbase::set_sync_fault({});

        EXPECT_EQ(committed, c.taken == nullptr);
        EXPECT_EQ(refusals, c.taken ? 1 : 0);
        if (c.stuck) {
            // The user's replaced files are kept in the work folder, and the error says where.
            EXPECT_FALSE(retry_offered);
            EXPECT_NE(said.find((work_folder / "~old").string()), std::string::npos) << said;
            for (const char* name : {"LZIEL_AV.FPT", "LZIEL_AD.DBF", "LZIEL_LI.DBF"})
                EXPECT_EQ(kvtest::read_file(work_folder / "~old" / name), std::string("old ") + name);
            continue;
        }
        if (c.taken) {
            EXPECT_EQ(said, "Die Datei kann nicht ersetzt werden");
            EXPECT_TRUE(retry_offered);
        }
        EXPECT_EQ(entries(dir.path()), names);   // the work folder gone too
        if (c.taken) {
            EXPECT_EQ(folder_contents(dir.path()), before);
        } else {
            const std::map<std::string, std::string> want{{"LZIEL_AV.DBF", "new LZIEL_AV.DBF"},
                                                          {"LZIEL_AV.FPT", "new memo"},
                                                          {"LZIEL_AD.DBF", "new LZIEL_AD.DBF"},
                                                          {"LZIEL_LI.DBF", "new LZIEL_LI.DBF"}};
            EXPECT_EQ(folder_contents(dir.path()), want);
        }
    }
}

} // namespace
