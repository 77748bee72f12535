// The data folder of the map benchmarks: a fresh folder in the temporary
// folder, made the data and map folder of the run.
#pragma once

#include <QImage>
#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>

#include "core/globals.h"
#include "data/indexkeys.h"
#include "data/tables/dblegende.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"

namespace kvbench {

// Makes <temp>/kvbench-<name>-<pid> with INDEX, DATEN and KARTEN in it and a
// white map picture KARTEN/<picture> of w x h pixels; errors are ignored.
inline std::filesystem::path make_map_folder(const std::string& name, const std::string& picture, int w, int h) {
    namespace fs = std::filesystem;
    const fs::path d = fs::temp_directory_path() / ("kvbench-" + name + "-" + std::to_string(::getpid()));
    for (const char* sub : {"INDEX", "DATEN", "KARTEN"}) fs::create_directories(d / sub);
    kv::set_error_handler([](const kv::ErrorPtr&) { return kv::Usual(false); });
    // The legend's orders fold umlauts: without their key function the maps
    // would be drawn without symbols and legend rows.
    kv::register_index_key_functions();
    kv::runtime().default_dir = d.string();
    kv::runtime().deleted_hidden = true;
    kv::runtime().exclusive = false;
    kv::SETGLOBAL("DATENPATH", kv::Usual(d.string()));
    kv::SETGLOBAL("KARTENPATH", kv::Usual((d / "KARTEN").string()));
    kv::SETGLOBAL("GRAFIKEXT", kv::Usual(".BMP"));
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.save(QString::fromStdString((d / "KARTEN" / picture).string()), "BMP");
    return d;
}

// The count legend "Standard" of the run: symbols a, b and c for 1-5, 6-50
// and 51-9999 finds.
inline void make_count_legend() {
    auto legend = std::make_shared<kv::DBLEGENDE>();
    legend->INIT();
    for (const auto& [sym, from, to] : {std::tuple{"a", 1L, 5L}, {"b", 6L, 50L}, {"c", 51L, 9999L}}) {
        legend->APPEND();
        legend->FIELDPUT(kv::Usual("SYM"), kv::Usual(sym));
        legend->FIELDPUT(kv::Usual("ANZ_VON"), kv::Usual(from));
        legend->FIELDPUT(kv::Usual("ANZ_BIS"), kv::Usual(to));
        legend->FIELDPUT(kv::Usual("SYM_GROE"), kv::Usual(8L));
        legend->FIELDPUT(kv::Usual("LEG_GRUP"), kv::Usual("Standard"));
        legend->FIELDPUT(kv::Usual("FONT"), kv::Usual("Arial"));
        legend->COMMIT();
    }
    legend->INDEXSERVER();
    legend->CLOSE();
}

} // namespace kvbench
