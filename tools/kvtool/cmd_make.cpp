// kvtool dbf make LAYOUTS.csv TABLE DATA.csv OUT.DBF [TABLE DATA.csv OUT.DBF ...]
// Writes a DBF (with its FPT memo when the layout has M fields) from a UTF-8
// CSV, through the program's own table engine. LAYOUTS.csv lists the fields of
// every table (DBF, CSV, NR, NAME, TYP, BREITE, DEZ); TABLE picks the rows by
// the DBF column. The CSV's first row holds the field names in stored order.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "csvfile.h"
#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/error.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbserver.h"

namespace kvtool {

// Builds DBF tables from UTF-8 CSV text through the table engine. The layout list gives the
// ordered field definitions of one table, each data cell is converted against its definition, and
// only when all rows have passed is the table created and filled record by record. Bad input and
// engine failures both leave as an InputError thrown here, which the command catches, prints and
// turns into exit code 1. The writing step takes the layout, driver and deleted column as
// parameters, so callers with another source of layouts can use it too.
void input_error(const std::string& message) { throw InputError{message}; }

// RFC 4180 CSV: comma separated, '"' quoting with "" inside quotes, line
// breaks inside quotes kept. Each row remembers its starting line for messages.
std::vector<std::pair<int, CsvRow>> read_csv(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) input_error("Datei nicht lesbar: " + file.string());
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // A byte order mark left in place would become part of the first column name, and no header
    // comparison would match it.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    // Checked once for the whole file, so the later conversion of single cells has no character it
    // cannot represent.
    if (!kv::utf8_fits_cp1252(text)) input_error(file.string() + ": enthält Zeichen, die nicht in cp1252 passen");

    std::vector<std::pair<int, CsvRow>> rows;
    CsvRow row;
    std::string cell;
    // cell_started tells a quote that opens a cell from one in its middle; row_started tells a
    // last row without a line break from the plain end of the file. The input a,"x""y" gives the
    // two cells a and x"y.
    bool quoted = false, cell_started = false, row_started = false;
    int line = 1, row_line = 1;
    auto end_cell = [&] {
        row.push_back(cell);
        cell.clear();
        cell_started = false;
    };
    auto end_row = [&] {
        end_cell();
        rows.emplace_back(row_line, std::move(row));
        // The row has just been moved from, so it is cleared to have a known empty state before
        // cells are added again.
        row.clear();
        row_started = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!row_started) { row_started = true; row_line = line; }
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') { cell += '"'; ++i; }
                else quoted = false;
            } else {
                if (c == '\n') ++line;
                cell += c;
            }
            continue;
        }
        if (c == '"' && !cell_started) { quoted = true; cell_started = true; }
        else if (c == '"') input_error(file.string() + ", Zeile " + std::to_string(line) + ": Anführungszeichen mitten im Feld");
        else if (c == ',') end_cell();
        else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        else if (c == '\n') { end_row(); ++line; }
        else { cell += c; cell_started = true; }
    }
    if (quoted) input_error(file.string() + ": Anführungszeichen nicht geschlossen (ab Zeile " + std::to_string(row_line) + ")");
    // Takes in a last row that has no line break. After a final line break no row is open, so no
    // empty one is added.
    if (row_started) end_row();
    return rows;
}

} // namespace kvtool

namespace {

namespace fs = std::filesystem;
using kv::xbase::DbfTable;
using kv::xbase::FieldDef;
using kv::xbase::Layout;
[[noreturn]] void fail(const std::string& m) { kvtool::input_error(m); }
using kvtool::read_csv;
using Row = kvtool::CsvRow;

std::string upper_ascii(std::string s) {
    // The cast matters: toupper is undefined for negative values, which bytes above 127 would be
    // where char is signed.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

int to_int(const std::string& s, const std::string& what) {
    // Nine digits at most keep the value within int, so stoi cannot overflow. Signs and blanks are
    // refused, so no result is negative.
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        fail(what + ": keine ganze Zahl: \"" + s + "\"");
    return std::stoi(s);
}

// The fields of one table from the layout list, in stored order.
Layout read_layout(const fs::path& layouts, const std::string& table) {
    auto rows = read_csv(layouts);
    if (rows.empty()) fail(layouts.string() + ": leer");
    const Row& head = rows.front().second;
    // Finds a column by its heading, so the order of columns in the list is free. The name passed
    // in must be upper case, since only the heading is converted.
    auto col = [&](const char* name) {
        auto it = std::find_if(head.begin(), head.end(), [&](const std::string& h) { return upper_ascii(h) == name; });
        if (it == head.end()) fail(layouts.string() + ": Spalte " + name + " fehlt");
        return static_cast<std::size_t>(it - head.begin());
    };
    const std::size_t c_dbf = col("DBF"), c_nr = col("NR"), c_name = col("NAME"), c_typ = col("TYP"),
                      c_width = col("BREITE"), c_dec = col("DEZ");
    std::vector<std::pair<int, FieldDef>> found;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& [line, row] = rows[r];
        // An empty line comes from the reader as one empty cell; it is skipped before the column
        // count could reject it.
        if (row.size() == 1 && row[0].empty()) continue;
        const std::string where = layouts.string() + ", Zeile " + std::to_string(line);
        if (row.size() != head.size()) fail(where + ": " + std::to_string(row.size()) + " statt " + std::to_string(head.size()) + " Spalten");
        // The column count above is checked for the rows of every table, the values below only for
        // the wanted one.
        if (upper_ascii(row[c_dbf]) != upper_ascii(table)) continue;
        FieldDef f;
        f.name = upper_ascii(row[c_name]);
        // A type that is not exactly one character becomes '?', which the list of known types
        // below does not contain, so it is reported there with its original text.
        f.type = row[c_typ].size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(row[c_typ][0]))) : '?';
        f.width = to_int(row[c_width], where + ", BREITE");
        f.decimals = to_int(row[c_dec], where + ", DEZ");
        if (f.name.empty() || f.name.size() > 10) fail(where + ": ungültiger Feldname \"" + row[c_name] + "\"");
        if (std::string("CNDLM").find(f.type) == std::string::npos) fail(where + ": unbekannter Feldtyp \"" + row[c_typ] + "\"");
        // Decimals need room for the point and at least one digit before it: width 8 allows up to
        // 6 decimals. Without decimals a width of 1 is enough.
        if (f.width < 1 || f.width > 254 || f.decimals < 0 || (f.decimals > 0 && f.decimals > f.width - 2))
            fail(where + ": ungültige Breite " + row[c_width] + "." + row[c_dec]);
        found.emplace_back(to_int(row[c_nr], where + ", NR"), f);
    }
    if (found.empty()) fail(layouts.string() + ": keine Felder für die Tabelle " + table);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Layout layout;
    for (std::size_t i = 0; i < found.size(); ++i) {
        // After sorting, the numbers must run 1, 2, 3 and so on. This catches duplicates as well
        // as gaps: 1, 2, 2 fails at the third field, where 3 is expected.
        if (found[i].first != static_cast<int>(i) + 1) fail(layouts.string() + ": Feldnummern der Tabelle " + table + " lückenhaft");
        layout.push_back(found[i].second);
    }
    return layout;
}

bool is_number(const std::string& s) {
    // Narrower than what stod accepts: exponents and a leading plus are refused, while "-.5" and
    // "5." pass. Empty cells have been handled by the caller before this.
    std::size_t i = (s[0] == '-') ? 1 : 0, digits = 0, dots = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '.') ++dots;
        else if (s[i] >= '0' && s[i] <= '9') ++digits;
        else return false;
    }
    return digits > 0 && dots <= 1;
}

// Converts one CSV cell to the field's value; nil leaves the blank field.
kv::Usual value_for(const FieldDef& f, const std::string& utf8, const std::string& where) {
    if (utf8.empty()) return {};
    std::string cp = kv::utf8_to_cp1252(utf8);
    switch (f.type) {
    case 'C':
        // Measured after conversion, where each character is one byte: "Müller" needs 6 places,
        // though it has 7 bytes in UTF-8.
        if (static_cast<int>(cp.size()) > f.width)
            fail(where + ": Wert länger als " + std::to_string(f.width) + " Zeichen: \"" + utf8 + "\"");
        return kv::Usual(cp);
    case 'N': {
        if (!is_number(cp)) fail(where + ": keine Zahl: \"" + utf8 + "\"");
        auto dot = cp.find('.');
        // Too many decimals are an error instead of being rounded. For 12.345 the point is at
        // index 2 of 6 characters, so 6 - 2 - 1 = 3 decimals, which a field with 2 refuses.
        if (dot != std::string::npos && static_cast<int>(cp.size() - dot - 1) > f.decimals)
            fail(where + ": mehr als " + std::to_string(f.decimals) + " Nachkommastellen: \"" + utf8 + "\"");
        return kv::Usual(std::stod(cp));
    }
    case 'D': {
        kv::Date d = kv::STOD(cp);
        if (cp.size() != 8 || d.empty()) fail(where + ": kein Datum JJJJMMTT: \"" + utf8 + "\"");
        return kv::Usual(d);
    }
    case 'L': {
        std::string u = upper_ascii(cp);
        if (u == "T" || u == "Y" || u == "J") return kv::Usual(true);
        if (u == "F" || u == "N") return kv::Usual(false);
        fail(where + ": kein logischer Wert: \"" + utf8 + "\"");
    }
    case 'M': {
        // Memo lines end in CR LF, as the program writes them.
        std::string text;
        for (std::size_t i = 0; i < cp.size(); ++i) {
            // Only a line feed without a carriage return before it gets one, so existing CR LF
            // pairs are not doubled.
            if (cp[i] == '\n' && (i == 0 || cp[i - 1] != '\r')) text += '\r';
            text += cp[i];
        }
        return kv::Usual(text);
    }
    }
    return {};
}

void remove_table(const fs::path& out, const std::string& memo_ext) {
    // The error code overloads do not throw on a file system error, so the caller can still report
    // the failure that led here.
    std::error_code ec;
    fs::remove(out, ec);
    fs::path memo = out;
    memo.replace_extension(memo_ext);
    fs::remove(memo, ec);
}

} // namespace

// Writes the table out from the CSV with the driver's memo kind. With
// deleted_column the CSV may end in a column DELETED ("*" marks a deleted record).
int kvtool::write_table(const Layout& layout, const fs::path& csv, const fs::path& out, const std::string& driver,
                bool deleted_column) {
    auto rows = read_csv(csv);
    if (rows.empty()) fail(csv.string() + ": leer (die erste Zeile muss die Feldnamen enthalten)");
    Row head = rows.front().second;
    // The extra heading is taken off before the comparison with the layout, while the data rows
    // keep their extra cell.
    const bool with_deleted = deleted_column && !head.empty() && upper_ascii(head.back()) == "DELETED";
    if (with_deleted) head.pop_back();
    bool same = head.size() == layout.size();
    // The equal sizes tested first keep the index into the layout in range; the loop ends at the
    // first name that differs.
    for (std::size_t i = 0; same && i < head.size(); ++i) same = upper_ascii(head[i]) == layout[i].name;
    if (!same) {
        std::string names;
        for (const auto& f : layout) names += (names.empty() ? "" : ",") + f.name;
        fail(csv.string() + ": die Kopfzeile muss die Felder " + names + " in dieser Reihenfolge nennen");
    }
    const std::size_t columns = layout.size() + (with_deleted ? 1 : 0);
    // The deleted marks, records and line numbers share one index per data row, so a failure while
    // writing can still name its CSV line.
    std::vector<bool> deleted;
    // Check every value before the table is touched, so bad input leaves nothing behind.
    std::vector<std::vector<kv::Usual>> records;
    std::vector<int> lines;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& [line, row] = rows[r];
        const std::string where = csv.string() + ", Zeile " + std::to_string(line);
        // Empty lines are not skipped here. In a table of one column such a line is a blank
        // record, with more columns it is an error.
        if (row.size() != columns)
            fail(where + ": " + std::to_string(row.size()) + " statt " + std::to_string(columns) + " Werte");
        std::vector<kv::Usual> rec;
        for (std::size_t i = 0; i < layout.size(); ++i) rec.push_back(value_for(layout[i], row[i], where + ", " + layout[i].name));
        deleted.push_back(with_deleted && row.back() == "*");
        records.push_back(std::move(rec));
        lines.push_back(line);
    }

    std::string engine_error;
    kv::set_error_handler([&](const kv::ErrorPtr& e) -> kv::Usual {
        engine_error = kv::cp1252_to_utf8(e->DESCRIPTION);
        return kv::Usual(false);
    });
    std::error_code ec;
    if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
    const fs::path& target = out; // a native path: the file system takes the bytes as given
    // The extension must fit the driver, since both the removal of a stale memo file and the
    // cleanup after a failure derive the memo's name from it.
    const std::string memo_ext = driver == "DBFNTX" ? ".DBT" : ".FPT";
    if (!DbfTable::create(target, layout, driver)) fail(out.string() + ": nicht anlegbar: " + engine_error);
    if (std::none_of(layout.begin(), layout.end(), [](const FieldDef& f) { return f.type == 'M'; })) {
        fs::path memo = out; // a memo file left from an older layout would be taken for this table's
        memo.replace_extension(memo_ext);
        fs::remove(memo, ec);
    }
    DbfTable t;
    kv::xbase::OpenOptions opt;
    opt.shared = false;
    opt.driver = driver;
    bool ok = t.open(target, opt);
    // The first failing step clears ok, which skips the remaining steps and ends the loop. A
    // failed open skips the loop altogether, so its message carries no line number.
    for (std::size_t r = 0; ok && r < records.size(); ++r) {
        ok = t.append();
        for (std::size_t i = 0; ok && i < layout.size(); ++i)
            if (!records[r][i].is_nil()) ok = t.put(static_cast<int>(i), records[r][i]);
        // Marked after the values are put and before the commit, so one commit covers both.
        if (ok && deleted[r]) ok = t.delete_record();
        ok = ok && t.commit();
        if (!ok) engine_error = csv.string() + ", Zeile " + std::to_string(lines[r]) + ": " + engine_error;
    }
    // Closed before the cleanup, because Windows does not normally delete a file that is still
    // open.
    t.close();
    if (!ok) {
        // A failure midway removes the table and its memo, so no partly filled table is taken for
        // a complete one.
        remove_table(out, memo_ext);
        fail(out.string() + ": " + engine_error);
    }
    std::cout << out.string() << ": " << records.size() << " Sätze\n";
    return 0;
}

namespace {

int make_table(const fs::path& layouts, const std::string& table, const fs::path& csv, const fs::path& out) {
    return kvtool::write_table(read_layout(layouts, table), csv, out, "DBFCDX", false);
}

// Several tables of one layout list in one call (TABLE DATA.csv OUT.DBF
// repeated): the demo build makes all its tables at one program start.
int dbf_make(const kvtool::Args& a) {
    // One layout list plus groups of three: 4 arguments make one table, 7 make two.
    if (a.size() < 4 || (a.size() - 1) % 3 != 0)
        return kvtool::usage_error("dbf make LAYOUTS.csv TABLE DATA.csv OUT.DBF [TABLE DATA.csv OUT.DBF ...]");
    try {
        // The tables are written in the order given. The first failure ends the run, and tables
        // finished before it stay on disk.
        for (std::size_t i = 1; i < a.size(); i += 3)
            make_table(a[0], a[i], a[i + 1], a[i + 2]);
        return 0;
    } catch (const kvtool::InputError& e) {
        std::cerr << "kvtool: " << e.message << "\n";
        return 1;
    }
}

KVTOOL_COMMAND("dbf make", "LAYOUTS.csv TABLE DATA.csv OUT.DBF [TABLE DATA.csv OUT.DBF ...]", dbf_make);

} // namespace
