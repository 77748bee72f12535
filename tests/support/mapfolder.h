#pragma once
// The data folder the map windows' tests work in: the map set's table, the
// pictures drawn here and the globals the map windows read.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "data/dbartref.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "support/tempdir.h"

namespace kvtest {

// A white picture of w x h pixels as a BMP file.
inline void map_picture(const std::filesystem::path& file, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    ASSERT_TRUE(img.save(QString::fromStdString(file.string()), "BMP"));
}

// Makes dir the data and map folder (INDEX, DATEN and KARTEN in it) with the
// pictures' extension .BMP; errors are collected into `errors` and message
// boxes logged to dir/boxes.log.
inline void use_map_folder(const std::filesystem::path& dir, std::vector<std::string>& errors) {
    namespace fs = std::filesystem;
    for (const char* sub : {"INDEX", "DATEN", "KARTEN"}) fs::create_directories(dir / sub);
    kv::SETGLOBAL("OINI", kv::Usual());
    kv::SETGLOBAL("OPENPATH", kv::Usual());
    kv::runtime().default_dir = dir.string();
    kv::runtime().deleted_hidden = true;
    kv::runtime().exclusive = false;
    kv::SETGLOBAL("DATENPATH", kv::Usual(dir.string()));
    kv::SETGLOBAL("KARTENPATH", kv::Usual((dir / "KARTEN").string()));
    kv::SETGLOBAL("GRAFIKEXT", kv::Usual(".BMP"));
    kv::set_error_handler([&errors](const kv::ErrorPtr& e) {
        errors.push_back(e->DESCRIPTION);
        return kv::Usual(false);
    });
    setenv("KORVAN_BOXLOG", (dir / "boxes.log").c_str(), 1);
}

// The map set's table BSKART01.DBF (and its index) made anew from a list of
// map sheets in tests/fixtures/karten.
inline void make_map_table(const std::filesystem::path& dir, const std::string& csv) {
    namespace fs = std::filesystem;
    fs::remove(dir / "BSKART01.DBF");
    fs::remove(dir / "INDEX" / "BSKART01.CDX");
    const RunResult r = run(shell_quote(KV_KVTOOL) + " karten make " +
                            shell_quote(fs::path(KV_FIXTURES) / "karten" / csv) + " " +
                            shell_quote(dir / "BSKART01.DBF") + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;
}

// The species list of the amphibians (code, name, genus, species per row);
// its orders are left to be built by the window that opens it.
inline void make_species_list(const std::filesystem::path& dir, const std::vector<std::array<std::string, 4>>& rows) {
    auto t = std::make_shared<kv::DBARTREF>();
    ASSERT_TRUE(t->INIT(kv::Usual("ART_REFL.DBF")));
    for (const auto& [code, name, genus, species] : rows) {
        t->APPEND();
        t->ARTK_K(kv::Usual(code));
        t->ART(kv::Usual(name));
        t->GATTUNG(kv::Usual(genus));
        t->SPECIES(kv::Usual(species));
        t->COMMIT();  // an append is buffered until its commit; the next append would drop it
    }
    t->CLOSE();
    std::filesystem::remove(kv::resolve_path((dir / "INDEX" / "ART_REFL.CDX").string()));
}

} // namespace kvtest
