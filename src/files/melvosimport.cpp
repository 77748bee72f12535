// A predecessor find table brought in as a new file set.
#include <cstdint>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "core/app.h"
#include "files/basestruct.h"
#include "files/filesetmaint.h"
#include "files/melvosformat.h"
#include "files/tableguards.h"
#include "geo/funquadr.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbfunctions.h"
#include "platform/xbase/osfile.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// Takes a foreign find table through checks, conversion and naming until it stands in DATEN as a
// set of its own. import_melvos has DOOPENFILE test the file first, then fills the work table TEMP
// in DATEN, and only after that settles a free name and renames TEMP to it. A refused file, a
// failed fill or a cancelled dialog therefore leaves no table under a final name. table_refusal
// and export_refusal both run the byte check whole_table before CHECKDBSTRUCTURE compares the
// fields, and give their verdict as text, empty for no objection.
uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

fs::path file_in(const fs::path& folder, const std::string& name) {
    return resolve_native(folder / fs::path(cp1252_to_utf8(name)));
}

// A table file read as bytes: its header agrees with its field list and its
// size, and every memo pointer lies inside a memo file that exists. What an
// outside file claims is never taken on trust before the engine reads it.
bool whole_table(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::error_code ec;
    const uint64_t size = fs::file_size(p, ec);
    // 65 bytes are the least a table can have: 32 of header, 32 for one field and the end mark
    // 0x0D.
    if (ec || size < 65) return false;
    unsigned char h[32];
    if (!in.read(reinterpret_cast<char*>(h), 32)) return false;
    const unsigned char ver = h[0];
    if (ver != 0x03 && ver != 0x83 && ver != 0x8B && ver != 0xF5 && ver != 0x07 && ver != 0x87) return false;
    const uint32_t count = le32(h + 4), header_len = le16(h + 8), record_len = le16(h + 10);
    // The record needs two bytes at least, the deletion flag and one byte of data.
    if (header_len < 65 || header_len > size || record_len < 2) return false;
    std::string hdr(header_len - 32, '\0');
    if (!in.read(hdr.data(), static_cast<std::streamsize>(hdr.size()))) return false;
    std::vector<uint32_t> memo_offsets;  // of the memo fields that hold their pointer as ten digits
    // Starts at 1 for the deletion flag before the first field, so width is at each turn the
    // offset of the next field within the record.
    uint32_t width = 1;
    bool terminated = false, has_memo = false;
    // One remaining byte is enough to enter the loop, as the end mark may be the last byte of the
    // header; a field entry needs all 32, which is tested after the mark.
    for (std::size_t pos = 0; pos + 1 <= hdr.size(); pos += 32) {
        if (static_cast<unsigned char>(hdr[pos]) == 0x0D) {
            terminated = true;
            break;
        }
        if (pos + 32 > hdr.size()) break;
        const auto* fd = reinterpret_cast<const unsigned char*>(hdr.data() + pos);
        const char type = static_cast<char>(upper_char(static_cast<char>(fd[11])));
        uint32_t w = fd[16];
        // Long character fields keep the high byte of their length where other types keep
        // decimals: 44 and 1 give 44 + 256 = 300.
        if (type == 'C' && fd[17] > 0) w += fd[17] * 256u;
        has_memo = has_memo || type == 'M';
        // Memo fields of another width count for has_memo and the record width, but their pointers
        // are not followed below.
        if (type == 'M' && w == 10) memo_offsets.push_back(width);
        width += w;
    }
    if (!terminated || width != record_len) return false;
    // Reckoned in 64 bits, since count times record_len can pass 32 bits and would then seem to
    // fit. A longer file is accepted, as an end-of-file byte may follow the records.
    if (uint64_t(header_len) + uint64_t(count) * record_len > size) return false;
    if (!has_memo) return true;
    // The memo file beside the table, and no pointer past its end.
    fs::path memo = p;
    memo.replace_extension(ver == 0xF5 ? ".FPT" : ".DBT");
    memo = resolve_native(memo);
    // A missing memo file gives an error here, so a table with a memo field is refused without it
    // even when it has no records.
    const uint64_t memo_size = fs::file_size(memo, ec);
    if (ec) return false;
    uint32_t block_size = 512;
    if (ver == 0xF5) {
        unsigned char mh[8];
        std::ifstream m(memo, std::ios::binary);
        if (!m.read(reinterpret_cast<char*>(mh), 8)) return false;
        // High byte first, unlike the numbers in the table's header; a zero size would put every
        // pointer at offset 0 and let it pass.
        block_size = (uint32_t(mh[6]) << 8) | mh[7];
        if (block_size == 0) return false;
    }
    in.seekg(header_len);
    std::string rec(record_len, '\0');
    for (uint32_t n = 0; n < count; ++n) {
        if (!in.read(rec.data(), record_len)) return false;
        for (uint32_t off : memo_offsets) {
            const std::string field = ALLTRIM(std::string_view(rec).substr(off, 10));
            // A blank pointer means a record without memo, and so does 0 further down.
            if (field.empty()) continue;
            uint64_t block = 0;
            for (char c : field) {
                if (c < '0' || c > '9') return false;
                block = block * 10 + static_cast<uint64_t>(c - '0');
            }
            // The block must begin before the end of the file: with 512-byte blocks and 2048
            // bytes, block 3 (1536) passes and block 4 (2048) is refused.
            if (block != 0 && block * block_size >= memo_size) return false;
        }
    }
    return true;
}

// The pointer back to the arrow on every way out of the import.
class BusyPointer {
public:
    explicit BusyPointer(const MelvosIo& io) : io_(io) {}
    ~BusyPointer() {
        if (io_.busy) io_.busy(false);
    }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    const MelvosIo& io_;
};

void remove_work_table(const fs::path& daten) {
    for (const char* n : {"TEMP.DBF", "TEMP.FPT"}) {
        const fs::path p = file_in(daten, n);
        if (present(p)) xbase::delete_file(p);
    }
}

bool birds(const std::string& base) { return !base.empty() && upper_char(base[0]) == 'V'; }

// Only the first six characters count, so "VOGEL01" and "VOGEL02" both give "VOGEL0NK.DBF";
// name_taken therefore looks for this file too.
std::string nest_name(const std::string& base) { return base.substr(0, 6) + "NK.DBF"; }

// A name is taken when a file of the set it would make exists already.
bool name_taken(const fs::path& daten, const std::string& base) {
    // An empty name counts as taken, which makes the import ask again instead of creating ".DBF".
    if (base.empty()) return true;
    if (present(file_in(daten, base + ".DBF")) || present(file_in(daten, base + ".FPT"))) return true;
    return birds(base) && present(file_in(daten, nest_name(base)));
}

// A failed move of the work table reaches the error handler; TEMP.DBF stays.
void raise_move_error(const fs::path& from, const fs::path& to, const std::error_code& ec) {
    auto e = std::make_shared<Error>();
    e->GENCODE = EG_WRITE;
    e->OSCODE = ec.value() == EACCES ? long(OS_ACCESS_DENIED) : 0L;
    e->SUBSYSTEM = "DBFCDX";
    e->OPERATION = "FRENAME";
    e->DESCRIPTION = "Die Datei kann nicht umbenannt werden: " + program_path(from) + " -> " + program_path(to);
    e->FILENAME = program_path(from);
    e->CANDEFAULT = true;
    raise_error(e);
}

// Renaming can replace an existing target, so the caller must have found base free with
// name_taken. Table and memo file move as a pair or not at all as far as possible: the DBF goes
// first and is taken back if the FPT cannot follow.
bool move_work_table(const fs::path& daten, const std::string& base) {
    const fs::path w_dbf = file_in(daten, "TEMP.DBF"), w_fpt = file_in(daten, "TEMP.FPT");
    const fs::path t_dbf = daten / fs::path(cp1252_to_utf8(base + ".DBF"));
    const fs::path t_fpt = daten / fs::path(cp1252_to_utf8(base + ".FPT"));
    std::error_code ec;
    fs::rename(w_dbf, t_dbf, ec);
    if (ec) {
        raise_move_error(w_dbf, t_dbf, ec);
        return false;
    }
    if (present(w_fpt)) {
        fs::rename(w_fpt, t_fpt, ec);
        if (ec) {
            std::error_code back;
            // Back before the error is raised, so that the handler already finds the pair under
            // TEMP again.
            fs::rename(t_dbf, w_dbf, back);
            raise_move_error(w_fpt, t_fpt, ec);
            return false;
        }
    }
    return true;
}

} // namespace

std::string table_refusal(const std::string& path, const std::string& layout) {
    const std::string not_dbf = "Kann " + path + " nicht öffnen - keine DBF-Datei oder ungültiges Format"_cp;
    // The length test comes first, because size() - 4 would wrap round for a shorter path.
    if (path.size() <= 3 || UPPER(path.substr(path.size() - 4)) != ".DBF") return not_dbf;
    const fs::path file = resolve_path(path);
    if (!whole_table(file)) return not_dbf;
    // The resolved file is examined, while the texts name the path as the caller gave it.
    if (CHECKDBSTRUCTURE(program_path(file), layout) == 0) return path + " kann von diesem Programm nicht bearbeitet werden";
    return {};
}

std::string export_refusal(const fs::path& file) {
    const std::string said = "Die Quelldatei " + utf8_to_cp1252(file.string());
    std::error_code ec;
    if (!present(file)) return said + " ist nicht vorhanden!";
    if (!fs::is_regular_file(file, ec)) return said + " ist keine Datei!";
    xbase::OsFile f;
    if (!f.open(file, false)) return said + " kann nicht gelesen werden:\r\n" + oscode_text(f.last_error());
    // The export reads it shared, as any user: held for exclusive use, it is another's.
    if (!f.lock(xbase::lockpos::open_mode, 1, false))
        return said + " ist von einem anderen Programm oder Benutzer zur alleinigen Bearbeitung geöffnet!"_cp;
    // The lock was only a probe and goes with the handle; nothing keeps the file reserved until
    // the export opens it.
    f.close();
    if (!whole_table(file)) return said + " ist keine DBF-Datei oder beschädigt!"_cp;
    if (CHECKDBSTRUCTURE(program_path(file), "KORVAN_KVL") == 0)
        return said + " ist keine Fundtabelle eines KORVAN-Satzes (<Name>AV.DBF) und kann nicht exportiert werden.";
    return {};
}

void refuse_table(const std::string& why, const MelvosIo& io) {
    if (io.box) io.box("Datei-Fehler!", why, MB_OK | MB_ICONSTOP);
}

// On success the busy pointer stays on for the work that follows, and the caller has to reset it;
// only a refusal resets it here, before the box appears.
bool DOOPENFILE(const std::string& path, const MelvosIo& io) {
    if (io.busy) io.busy(true);
    const std::string why = table_refusal(path, "MELVOS");
    if (why.empty()) return true;
    if (io.busy) io.busy(false);
    refuse_table(why, io);
    return false;
}

bool import_melvos(const fs::path& data_dir, const std::string& path, const MelvosIo& io) {
    BusyPointer arrow(io);
    if (!DOOPENFILE(path, io)) return false;
    const fs::path daten = file_in(data_dir, "DATEN");

    int f_r = -1, f_h = -1, f_q = -1, f_a = -1;
    WorkTableRun run;
    run.source = resolve_path(path);
    run.source_driver = "DBFNTX";
    run.source_oem = true;
    run.caption = "Datei importieren aus MELVOSWT";
    // Works on values already standing in the work record, so it must run once per record: 12345
    // becomes 123450, and a second run would multiply by ten again. The field numbers are looked
    // up at the first call and kept in the variables outside, which must live until
    // fill_work_table returns.
    run.extra = [&](xbase::DbfTable& w, xbase::DbfTable& s) {
        if (f_r < 0) {
            f_r = w.field_index("GK_R");
            f_h = w.field_index("GK_H");
            f_q = w.field_index("QUADR");
            f_a = w.field_index("ARTCODE");
        }
        // Units of ten metres become metres (a blank coordinate stays blank);
        // the grid square follows the new point.
        const double r = w.get(f_r).num() * 10, h = w.get(f_h).num() * 10;
        const auto scaled = [&](int f, double v) { return w.field_blank(f) || w.put(f, Usual(v)); };
        // The square is computed from r and h, already in metres, and cut to seven characters. The
        // first put that fails ends the chain, and false goes back to fill_work_table.
        return scaled(f_r, r) && scaled(f_h, h) && w.put(f_q, Usual(QUA_STRING(r, h).substr(0, 7))) &&
               w.put(f_a, s.get(1));
    };
    FilesetIo fio;
    fio.progress_start = io.progress_start;
    fio.progress_step = io.progress_step;
    fio.progress_end = io.progress_end;
    if (!fill_work_table(data_dir, run, fio)) {
        remove_work_table(daten);
        return false;
    }

    // A taken name is asked for again until a free one is given: no file of another set is replaced.
    std::string base = path_stem(path);
    while (name_taken(daten, base)) {
        if (io.box) io.box("Dateiimport", "Datei ist bereits vorhanden!", MB_OK | MB_ICONINFORMATION);
        // Without a dialog callback the answer is empty and counts as cancelled, so the loop
        // cannot go round for ever.
        const std::string chosen =
            io.choose_target ? io.choose_target("Neuen Dateinamen wählen!"_cp, program_path(daten) + "\\") : "";
        if (chosen.empty()) {
            remove_work_table(daten);
            return false;
        }
        // Only the stem of the choice is used: a folder picked in the dialog has no effect, the
        // set goes into DATEN.
        base = path_stem(chosen);
    }
    // Unlike the exits above, a failed move does not remove the work table, so the converted
    // records are kept.
    if (!move_work_table(daten, base)) return false;
    // Decided by the final name, not the source's: a table renamed in the dialog to begin with "V"
    // gets the nest-card table, one renamed away from it does not.
    if (birds(base)) {
        AnsiOff ansi;
        if (!dbcreate_from(program_path(daten / fs::path(cp1252_to_utf8(nest_name(base)))),
                           program_path(file_in(data_dir, "STRUNEST.DBF")), "DBFCDX"))
            return false;
    }
    return true;
}

} // namespace kv
