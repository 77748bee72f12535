// kvtool karten make CSV TABLE    writes a map-sheet table from plain values
// kvtool karten dump TABLE        prints the unscrambled values as such a CSV
// kvtool karten find TABLE E N [E N ...]  prints the sheet that holds each point
// Each takes "--ini FILE": the scrambler key and the two constants from
// section Setup of that INI file instead of the built-in ones.
//
// The CSV (UTF-8) names its columns by accessor: KARTEN_NR, LO_RW ... RU_HW,
// LO_MX ... RU_MY, P1_RW ... P3_HW, P1_MX ... P3_MY, BILDBREITE, BILDHOEHE,
// OBEN, UNTEN, LINKS, RECHTS, SCA_KART, in any order; numbers are whole
// numbers, texts are written left-aligned and blank-padded.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>

#include "core/globals.h"
#include "core/inifile.h"
#include "platform/runtime/paths.h"
#include "csvfile.h"
#include "data/tables/dbkarten.h"
#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"

namespace {

namespace fs = std::filesystem;
using kvtool::Args;
using kvtool::input_error;

// The column order of dump: the sheet number, the numbers in field order,
// then the neighbours and the comment.
std::vector<int> dump_order() {
    std::vector<int> order{22};
    for (int i = 0; i < 22; ++i) order.push_back(i);
    for (int i = 23; i < 28; ++i) order.push_back(i);
    return order;
}

// Takes "--ini FILE" out of the arguments; the key of that file, else the built-in one.
kv::MapSheetKey take_key(Args& a) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != "--ini") continue;
        if (i + 1 >= a.size()) input_error("--ini: INI-Datei angeben");
        const std::string file = a[i + 1];
        if (!fs::is_regular_file(file)) input_error("INI-Datei nicht gefunden: " + file);
        a.erase(a.begin() + static_cast<long>(i), a.begin() + static_cast<long>(i) + 2);
        auto ini = std::make_shared<kv::INIFILE>(kvtool::arg_cp(file));
        // The server reads its key from the program INI.
        kv::SETGLOBAL("OINI", kv::Usual(ini));
        return kv::map_sheet_key(ini.get());
    }
    return kv::map_sheet_key(nullptr);
}

std::string upper_ascii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool whole_number(const std::string& s, long long& out) {
    const std::size_t start = (!s.empty() && s[0] == '-') ? 1 : 0;
    if (start >= s.size() || s.size() - start > 9) return false;
    for (std::size_t i = start; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    out = std::stoll(s);
    return true;
}

int make(Args a) {
    const kv::MapSheetKey key = take_key(a);
    if (a.size() != 2) return kvtool::usage_error("karten make CSV TABELLE [--ini DATEI]");
    const fs::path csv = a[0], out = a[1];
    const auto& fields = kv::map_sheet_fields();

    auto rows = kvtool::read_csv(csv);
    if (rows.empty()) input_error(csv.string() + ": leer (die erste Zeile muss die Spaltennamen enthalten)");
    const kvtool::CsvRow& head = rows.front().second;
    std::map<std::string, std::size_t> column;
    for (std::size_t c = 0; c < head.size(); ++c) {
        const std::string name = upper_ascii(head[c]);
        const bool known = std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return name == f.accessor; });
        if (!known) input_error(csv.string() + ": unbekannte Spalte \"" + head[c] + "\"");
        if (!column.emplace(name, c).second) input_error(csv.string() + ": Spalte " + name + " doppelt");
    }
    for (const auto& f : fields)
        if (!column.count(f.accessor)) input_error(csv.string() + ": Spalte " + f.accessor + " fehlt");

    // Every value is checked before the table is touched.
    std::vector<std::vector<std::string>> records;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& [line, row] = rows[r];
        if (row.size() == 1 && row[0].empty()) continue;
        const std::string where = csv.string() + ", Zeile " + std::to_string(line);
        if (row.size() != head.size())
            input_error(where + ": " + std::to_string(row.size()) + " statt " + std::to_string(head.size()) + " Werte");
        std::vector<std::string> stored;
        for (const auto& f : fields) {
            const std::string& cell = row[column[f.accessor]];
            const std::string at = where + ", " + f.accessor;
            std::optional<std::string> s;
            if (f.kind == kv::MapSheetKind::Text) {
                s = kv::stored_text(kv::utf8_to_cp1252(cell), f.width, key);
                if (!s) input_error(at + ": Text länger als " + std::to_string(f.width) +
                                    " Zeichen oder mit diesem Schlüssel nicht speicherbar: \"" + cell + "\"");
            } else {
                long long n = 0;
                if (!whole_number(cell, n)) input_error(at + ": keine ganze Zahl: \"" + cell + "\"");
                s = kv::stored_number(n, f.kind, key);
                if (!s) input_error(at + ": " + cell + " passt mit der Konstante nicht in 7 Stellen (0 bis 9999999)");
            }
            stored.push_back(*s);
        }
        records.push_back(std::move(stored));
    }

    std::string engine_error;
    kv::set_error_handler([&](const kv::ErrorPtr& e) -> kv::Usual {
        engine_error = kv::cp1252_to_utf8(e->DESCRIPTION);
        return kv::Usual(false);
    });
    kv::xbase::Layout layout;
    for (const auto& f : fields) {
        kv::xbase::FieldDef d;
        d.name = f.field;
        d.type = 'C';
        d.width = f.width;
        d.decimals = 0;
        layout.push_back(d);
    }
    std::error_code ec;
    if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
    if (!kv::xbase::DbfTable::create(out, layout, "DBFCDX")) input_error(out.string() + ": nicht anlegbar: " + engine_error);
    kv::xbase::DbfTable t;
    kv::xbase::OpenOptions opt;
    opt.shared = false;
    bool ok = t.open(out, opt);
    for (std::size_t r = 0; ok && r < records.size(); ++r) {
        ok = t.append();
        for (std::size_t i = 0; ok && i < fields.size(); ++i) ok = t.put(static_cast<int>(i), kv::Usual(records[r][i]));
        ok = ok && t.commit();
    }
    t.close();
    if (!ok) {
        fs::remove(out, ec);
        input_error(out.string() + ": " + engine_error);
    }
    std::cout << out.string() << ": " << records.size() << " Blätter\n";
    return 0;
}

// A folder of its own for the orders, removed at the end.
struct TempFolder {
    TempFolder() {
        std::random_device rd;
        for (int tries = 0; tries < 20 && path.empty(); ++tries) {
            fs::path p = fs::temp_directory_path() / ("kvtool-karten-" + std::to_string(rd()));
            std::error_code ec;
            if (fs::create_directory(p, ec)) path = p;
        }
        if (path.empty()) input_error("kein temporärer Ordner anlegbar");
        fs::create_directories(path / "INDEX");
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// A table opened through DBKARTEN; its orders are built in a temporary data
// directory, so that nothing is written beside the table.
class OpenTable {
public:
    explicit OpenTable(const fs::path& table) {
        kv::set_error_handler([this](const kv::ErrorPtr& e) -> kv::Usual {
            if (error_.empty()) error_ = kv::cp1252_to_utf8(e->DESCRIPTION);
            return kv::Usual(false);
        });
        const fs::path folder = table.has_parent_path() ? table.parent_path() : fs::current_path();
        kv::runtime().default_dir = kv::program_path(folder);
        kv::runtime().deleted_hidden = true;
        kv::SETGLOBAL("DATENPATH", kv::Usual(kv::program_path(temp_.path)));
        server = std::make_shared<kv::DBKARTEN>();
        server->INIT(kv::Usual(kv::program_path(table.filename())));
        if (!server->USED()) input_error(table.string() + ": nicht zu öffnen" + (error_.empty() ? "" : ": " + error_));
    }
    ~OpenTable() {
        if (server) server->CLOSE();
        kv::set_error_handler({});
    }
    void build_orders() {
        for (long r = 1; r <= static_cast<long>(server->INDEXARRAY().size()); ++r)
            server->CREATEORDER(server->row_item(r, 3), server->row_item(r, 2), server->row_item(r, 4),
                                server->row_item(r, 5), server->row_item(r, 6));
        server->INDEXCHECK();
        server->INDEXOPEN();
        if (!server->INDEXOPENED()) input_error("Index der Blatttabelle nicht erstellbar" + (error_.empty() ? "" : ": " + error_));
    }

    std::shared_ptr<kv::DBKARTEN> server;

private:
    TempFolder temp_;   // removed after the destructor has closed the server
    std::string error_;
};

// A CSV cell: numbers plain, texts in double quotes ("" inside).
std::string cell(kv::DBKARTEN& s, int i) {
    if (kv::map_sheet_fields()[static_cast<std::size_t>(i)].kind != kv::MapSheetKind::Text)
        return std::to_string(s.number(i));
    std::string t = kv::cp1252_to_utf8(kv::TRIM(s.text(i)));
    std::string q = "\"";
    for (char c : t) q += (c == '"') ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

int dump(Args a) {
    take_key(a);
    if (a.size() != 1) return kvtool::usage_error("karten dump TABELLE [--ini DATEI]");
    OpenTable t(a[0]);
    kv::DBKARTEN& s = *t.server;
    const auto order = dump_order();
    for (std::size_t c = 0; c < order.size(); ++c)
        std::cout << (c ? "," : "") << kv::map_sheet_fields()[static_cast<std::size_t>(order[c])].accessor;
    std::cout << "\n";
    for (s.GOTOP(); !s.EOF_(); s.SKIP(1)) {
        for (std::size_t c = 0; c < order.size(); ++c) std::cout << (c ? "," : "") << cell(s, order[c]);
        std::cout << "\n";
    }
    return 0;
}

bool number_arg(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// Several points in one call print one line each, in order; a point without
// a sheet prints the message in its place and makes the exit code 1.
int find(Args a) {
    take_key(a);
    if (a.size() < 3 || a.size() % 2 == 0)
        return kvtool::usage_error("karten find TABELLE RECHTSWERT HOCHWERT [RECHTSWERT HOCHWERT ...] [--ini DATEI]");
    std::vector<std::pair<double, double>> points;
    for (std::size_t i = 1; i < a.size(); i += 2) {
        double e = 0, n = 0;
        if (!number_arg(a[i], e) || !number_arg(a[i + 1], n))
            return kvtool::usage_error("karten find: Rechts- und Hochwert als Zahlen in 10-m-Einheiten angeben");
        points.emplace_back(e, n);
    }
    OpenTable t(a[0]);
    t.build_orders();
    kv::DBKARTEN& s = *t.server;
    int rc = 0;
    for (const auto& [e, n] : points) {
        if (s.find_sheet(e, n) == 0) {
            std::cout.flush();
            std::cerr << "Karte nicht gefunden!\n";
            std::cerr.flush();
            rc = 1;
            continue;
        }
        std::cout << kvtool::quoted(kv::TRIM(s.KARTEN_NR())) << " LO_RW=" << s.LO_RW() << " LO_HW=" << s.LO_HW()
                  << " RU_RW=" << s.RU_RW() << " RU_HW=" << s.RU_HW() << "\n";
    }
    return rc;
}

int guarded(int (*fn)(Args), const Args& a) {
    try {
        return fn(a);
    } catch (const kvtool::InputError& e) {
        std::cerr << "kvtool: " << e.message << "\n";
        return 1;
    }
}

} // namespace

KVTOOL_COMMAND("karten make", "CSV TABLE [--ini FILE]", [](const kvtool::Args& a) { return guarded(make, a); });
KVTOOL_COMMAND("karten dump", "TABLE [--ini FILE]", [](const kvtool::Args& a) { return guarded(dump, a); });
KVTOOL_COMMAND("karten find", "TABLE E N [E N ...] [--ini FILE]", [](const kvtool::Args& a) { return guarded(find, a); });
