#pragma once
// A file set made as "Datei > Neu" makes it: the structure files in the data
// folder, then the set's tables in DATEN\ from them (OEM tables).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/dbnest.h"
#include "data/tables/dbadressdbf.h"
#include "files/basestruct.h"
#include "files/filesetmaint.h"
#include "platform/runtime/paths.h"
#include "platform/xbase/dbfunctions.h"

namespace kvtest {

inline void make_new_set(const std::filesystem::path& data_dir, const std::string& group, const std::string& name) {
    std::filesystem::create_directories(data_dir / "DATEN");
    const std::string d = kv::program_path(data_dir);
    ASSERT_TRUE(kv::dbcreate_structure_file(d + "\\STRUART.DBF", *kv::GETBASESTRUCT("KORVAN_KVL").array()));
    ASSERT_TRUE(kv::dbcreate_structure_file(d + "\\STRUAD.DBF", kv::DBADRESSDBF::layout()));
    ASSERT_TRUE(kv::dbcreate_structure_file(d + "\\STRULI.DBF", kv::DBLITERATUR::layout()));
    ASSERT_TRUE(kv::dbcreate_structure_file(d + "\\STRUNEST.DBF", kv::DBNEST::layout()));
    ASSERT_TRUE(kv::create_fileset(data_dir, group, name, {}));
}

} // namespace kvtest
