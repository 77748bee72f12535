#include "platform/xbase/dbftable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <cerrno>

#include "platform/runtime/closehooks.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"

namespace kv::xbase {

namespace {

constexpr unsigned char ver_plain = 0x03;
constexpr unsigned char ver_dbt = 0x83;
constexpr unsigned char ver_fpt = 0xF5;
constexpr unsigned char cp_oem850 = 0x02;
constexpr unsigned char cp_ansi = 0x03;
constexpr int append_wait_ms = 2000;

uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put_le32(unsigned char* p, uint32_t v) { p[0] = v; p[1] = v >> 8; p[2] = v >> 16; p[3] = v >> 24; }

bool raise_engine(const std::string& driver, const std::string& file, long gencode, long oscode,
                  const std::string& op, const std::string& desc, bool can_default = true, long subcode = 0,
                  ErrorPtr* out = nullptr) {
    auto e = std::make_shared<Error>();
    e->GENCODE = gencode;
    e->OSCODE = oscode;
    e->SUBSYSTEM = driver.empty() ? std::string("DBFCDX") : driver;
    e->SUBCODE = subcode;
    e->OPERATION = op;
    // Program text: the file system's names (UTF-8) in cp1252, as every other text.
    e->FILENAME = utf8_to_cp1252(file);
    e->DESCRIPTION = desc.empty() ? gencode_text(gencode) : names_to_cp1252(desc);
    e->SUBCODETEXT = names_to_cp1252(desc);
    e->CANDEFAULT = can_default;
    e->CANRETRY = gencode == EG_OPEN || gencode == EG_APPENDLOCK || gencode == EG_CREATE;
    e->SEVERITY = ES_ERROR;
    if (out) *out = e;
    return raise_wants_retry(e);
}

fs::path with_dbf_extension(const fs::path& p) {
    if (p.has_extension()) return p;
    fs::path r = p;
    r += ".DBF";
    return r;
}

fs::path resolved(const fs::path& p) { return resolve_native(p); }

uint32_t parse_memo_pointer(std::string_view s, bool& ok) {
    ok = true;
    if (s.size() == 4) return le32(reinterpret_cast<const unsigned char*>(s.data()));
    uint64_t v = 0;
    bool any = false;
    for (char c : s) {
        if (c == ' ' || c == '\0') { if (any) { ok = false; return 0; } continue; }
        if (c < '0' || c > '9') { ok = false; return 0; }
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > 0xFFFFFFFFull) { ok = false; return 0; }
        any = true;
    }
    return static_cast<uint32_t>(v);
}

std::string format_memo_pointer(uint32_t block, int width) {
    if (width == 4) {
        std::string r(4, '\0');
        put_le32(reinterpret_cast<unsigned char*>(r.data()), block);
        return r;
    }
    if (block == 0) return std::string(static_cast<std::size_t>(width), ' ');
    std::string d = std::to_string(block);
    return std::string(static_cast<std::size_t>(width) - std::min<std::size_t>(d.size(), width), ' ') + d;
}

bool valid_field_name(const std::string& n) {
    if (n.empty() || n.size() > 10) return false;
    for (char c : n)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

} // namespace

double parse_number(std::string_view s) {
    std::size_t i = 0, n = s.size();
    while (i < n && s[i] == ' ') ++i;
    bool neg = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) { neg = s[i] == '-'; ++i; }
    double v = 0;
    bool any = false;
    while (i < n && s[i] >= '0' && s[i] <= '9') { v = v * 10 + (s[i] - '0'); ++i; any = true; }
    if (i < n && (s[i] == '.' || s[i] == ',')) {
        ++i;
        double scale = 0.1;
        while (i < n && s[i] >= '0' && s[i] <= '9') { v += (s[i] - '0') * scale; scale *= 0.1; ++i; any = true; }
        // round away the binary noise of the summation to the digits stored
        if (any) {
            int digits = 0;
            for (std::size_t k = s.find_first_of(".,"); k + 1 < n && s[k + 1] >= '0' && s[k + 1] <= '9'; ++k) ++digits;
            double p = std::pow(10.0, digits);
            v = std::round(v * p) / p;
        }
    }
    if (!any) return 0;
    return neg ? -v : v;
}


struct DbfTable::Impl {
    OsFile dbf;
    MemoFile memo;
    fs::path memo_path;
    MemoKind memo_kind = MemoKind::None;
    std::string scratch;   // old bytes for observers
    // Only while we hold the table exclusively (nobody else reads or writes it):
    std::string tail;      // appended records not yet written, from tail_first on
    uint32_t tail_first = 0;
    std::string window;    // records read ahead while moving record by record
    uint32_t win_first = 0, win_count = 0;
    uint32_t last_read = 0;
    uint32_t tail_count(int reclen) const { return static_cast<uint32_t>(tail.size() / static_cast<std::size_t>(reclen)); }
};

namespace {
constexpr std::size_t window_bytes = 64 * 1024;
constexpr std::size_t tail_bytes = 256 * 1024;
} // namespace

bool DbfTable::flush_tail() {
    if (d_->tail.empty()) return true;
    const uint64_t off = uint64_t(header_len_) + uint64_t(d_->tail_first - 1) * record_len_;
    d_->tail.push_back(0x1A);
    bool ok = d_->dbf.write_at(off, d_->tail.data(), d_->tail.size());
    d_->tail.clear();
    if (!ok) {
        // What did not reach the file is gone: count only the records there,
        // and take no further appends that would be lost the same way.
        const uint64_t size = d_->dbf.size();
        const uint64_t there = size > uint64_t(header_len_) ? (size - uint64_t(header_len_)) / uint64_t(record_len_) : 0;
        count_ = static_cast<uint32_t>(std::min<uint64_t>(count_, there));
        d_->win_count = 0;
        tail_lost_ = appends_failed_ = true;
        header_dirty_ = true;
        if (recno_ > count_) load_phantom();
        raise(EG_WRITE, d_->dbf.last_error(), "DBCOMMIT", "Tabelle kann nicht geschrieben werden");
    }
    return ok;
}

bool DbfTable::load_bytes(uint32_t n, char* dst) {
    const std::size_t rl = static_cast<std::size_t>(record_len_);
    Impl& d = *d_;
    if (!d.tail.empty() && n >= d.tail_first && n < d.tail_first + d.tail_count(record_len_)) {
        std::memcpy(dst, d.tail.data() + (n - d.tail_first) * rl, rl);
        return true;
    }
    const uint64_t off = uint64_t(header_len_) + uint64_t(n - 1) * rl;
    // Shared: others may change any record at any time, so every move reads
    // afresh, from the mapped file (the page cache others write through).
    if (shared_) return d.dbf.read_mapped(off, dst, rl);
    if (d.win_count && n >= d.win_first && n < d.win_first + d.win_count) {
        std::memcpy(dst, d.window.data() + (n - d.win_first) * rl, rl);
        d.last_read = n;
        return true;
    }
    const bool forward = n == d.last_read + 1, backward = n + 1 == d.last_read;
    d.last_read = n;
    const uint32_t on_disk = d.tail.empty() ? count_ : d.tail_first - 1;
    // A jump (a seek, a skip along an order) reads through the mapping as a
    // shared handle does: no system call per record.
    if (!forward && !backward) return n <= on_disk ? d.dbf.read_mapped(off, dst, rl) : d.dbf.read_at(off, dst, rl);
    if (n > on_disk || rl > window_bytes) return d.dbf.read_at(off, dst, rl);
    const uint32_t per = static_cast<uint32_t>(window_bytes / rl);
    uint32_t first = forward ? n : (n > per ? n - per + 1 : 1);
    uint32_t last = forward ? std::min(on_disk, n + per - 1) : n;
    d.window.resize(static_cast<std::size_t>(last - first + 1) * rl);
    if (!d.dbf.read_at(uint64_t(header_len_) + uint64_t(first - 1) * rl, d.window.data(), d.window.size())) {
        d.win_count = 0;
        return d.dbf.read_at(off, dst, rl);
    }
    d.win_first = first;
    d.win_count = last - first + 1;
    std::memcpy(dst, d.window.data() + (n - first) * rl, rl);
    return true;
}

bool DbfTable::store_bytes(uint32_t n, const char* src) {
    const std::size_t rl = static_cast<std::size_t>(record_len_);
    Impl& d = *d_;
    if (!d.tail.empty() && n >= d.tail_first && n < d.tail_first + d.tail_count(record_len_)) {
        std::memcpy(d.tail.data() + (n - d.tail_first) * rl, src, rl);
        return true;
    }
    if (!d.dbf.write_at(uint64_t(header_len_) + uint64_t(n - 1) * rl, src, rl)) return false;
    if (d.win_count && n >= d.win_first && n < d.win_first + d.win_count)
        std::memcpy(d.window.data() + (n - d.win_first) * rl, src, rl);
    return true;
}

DbfTable::DbfTable() : d_(std::make_unique<Impl>()) {}
DbfTable::~DbfTable() {
    try { close(); } catch (...) {}
}

bool DbfTable::is_open() const { return d_->dbf.is_open(); }
const fs::path& DbfTable::memo_path() const { return d_->memo_path; }
MemoKind DbfTable::memo_kind() const { return d_->memo_kind; }

bool DbfTable::raise(long gencode, long oscode, const std::string& op, const std::string& desc, bool can_default,
                     long subcode) const {
    return raise_about(path_, gencode, oscode, op, desc, can_default, subcode);
}

bool DbfTable::raise_about(const fs::path& file, long gencode, long oscode, const std::string& op,
                           const std::string& desc, bool can_default, long subcode) const {
    return raise_engine(driver_, file.string(), gencode, oscode, op, desc, can_default, subcode, &last_error_);
}

fs::path memo_path_for(const fs::path& table, MemoKind kind) {
    fs::path p = table;
    p.replace_extension(kind == MemoKind::Dbt ? ".DBT" : ".FPT");
    fs::path r = resolve_native(p);
    std::error_code ec;
    if (fs::exists(r, ec)) return r;
    // New memo files follow the case of the table's extension.
    std::string ext = table.extension().string();
    bool lower = !ext.empty() && ext[1] >= 'a' && ext[1] <= 'z';
    p.replace_extension(kind == MemoKind::Dbt ? (lower ? ".dbt" : ".DBT") : (lower ? ".fpt" : ".FPT"));
    return p;
}

// ---------------------------------------------------------------- open / create

bool DbfTable::open(const fs::path& path, const OpenOptions& opt) {
    close();
    for (;;) {
        ErrorPtr err;
        if (open_once(path, opt, err)) {
            runtime().net_err = false;
            last_error_.reset();
            close_hook_ = add_close_hook([this] { close(); });
            return true;
        }
        close();
        last_error_ = err;
        if (!err) return false;
        if (err->GENCODE == EG_OPEN && err->OSCODE == OS_SHARING_VIOLATION) runtime().net_err = true;
        if (!raise_wants_retry(err)) return false;
    }
}

ErrorPtr DbfTable::open_error(long gencode, long oscode, const std::string& desc, const fs::path& file, long subcode) const {
    auto err = std::make_shared<Error>();
    err->GENCODE = gencode;
    err->OSCODE = oscode;
    err->SUBSYSTEM = driver_;
    err->SUBCODE = subcode;
    err->OPERATION = "DBUSEAREA";
    err->FILENAME = utf8_to_cp1252(file.string());
    err->DESCRIPTION = desc.empty() ? gencode_text(gencode) : names_to_cp1252(desc);
    err->SUBCODETEXT = names_to_cp1252(desc);
    err->CANDEFAULT = true;
    err->CANRETRY = true;
    return err;
}

bool DbfTable::open_once(const fs::path& path_in, const OpenOptions& opt, ErrorPtr& err) {
    driver_ = UPPER(opt.driver.empty() ? std::string("DBFCDX") : opt.driver);
    path_ = resolved(with_dbf_extension(path_in));
    shared_ = opt.shared;
    read_only_ = opt.read_only;
    if (driver_ != "DBFCDX" && driver_ != "DBFNTX")
        err = open_error(EG_UNSUPPORTED, 0, "Unbekannter Tabellentreiber " + driver_, path_);
    unsigned char h[32] = {};
    if (!err) err = open_and_lock();
    if (!err) err = read_header(h);
    if (err) return false;
    const unsigned char ver = h[0];
    // 0x07 and 0x87 are the plain and DBT versions with the ANSI mark some engines set.
    const bool ansi_marked = ver == 0x07 || ver == 0x87;

    // Code page: the table's mark; an unmarked table follows the ANSI setting.
    const unsigned char cp = h[29];
    oem_ = !ansi_marked && (cp == 0x01 || cp == cp_oem850 || (cp == 0 && !runtime().ansi));
    err = open_memo(ver);
    if (err) return false;
    reset_after_open();
    return true;
}

// Opens the file and takes the open-mode lock; a file replaced under us is opened again.
ErrorPtr DbfTable::open_and_lock() {
    for (int attempt = 0;; ++attempt) {
        OsFile& f = d_->dbf;
        bool writable = !read_only_ || !shared_;
        if (!f.open(path_, writable)) {
            if (writable && read_only_ && f.last_error() == OS_ACCESS_DENIED) {
                if (!f.open(path_, false)) return open_error(EG_OPEN, f.last_error(), "", path_);
            } else {
                return open_error(EG_OPEN, f.last_error(), f.last_error() == OS_FILE_NOT_FOUND ? "Datei nicht gefunden" : "", path_);
            }
        }
        bool exclusive_lock = !shared_ && f.writable();
        if (!f.lock(lockpos::open_mode, 1, exclusive_lock)) {
            f.close();
            return open_error(EG_OPEN, OS_SHARING_VIOLATION,
                              shared_ ? "Die Tabelle ist exklusiv von einem anderen Benutzer geöffnet"_cp
                                      : "Die Tabelle ist bereits von einem anderen Benutzer geöffnet"_cp,
                              path_);
        }
        if (f.same_file_as(path_) || attempt >= 3) break;
        f.close();
    }
    return nullptr;
}

// The header's first 32 bytes into h, the field list, and the record count.
ErrorPtr DbfTable::read_header(unsigned char (&h)[32]) {
    OsFile& f = d_->dbf;
    // The count first, then the size: a writer extends the file before it counts the record.
    if (!f.read_at(0, h, 32)) return open_error(EG_CORRUPTION, 0, "Tabellenkopf zu kurz", path_, 1001);
    const uint64_t fsize = f.size();
    const unsigned char ver = h[0];
    const bool ansi_marked = ver == 0x07 || ver == 0x87;
    if (ver != ver_plain && ver != ver_dbt && ver != ver_fpt && ver != 0x8B && !ansi_marked)
        return open_error(EG_CORRUPTION, 0, "Keine DBF-Tabelle (Kennung " + std::to_string(ver) + ")", path_, 1002);
    count_ = le32(h + 4);
    header_len_ = le16(h + 8);
    record_len_ = le16(h + 10);
    if (header_len_ < 32 + 32 + 1 || static_cast<uint64_t>(header_len_) > fsize)
        return open_error(EG_CORRUPTION, 0, "Falsche Kopflänge "_cp + std::to_string(header_len_), path_, 1003);
    std::string hdr(static_cast<std::size_t>(header_len_), '\0');
    if (!f.read_at(0, hdr.data(), hdr.size())) return open_error(EG_CORRUPTION, 0, "Tabellenkopf nicht lesbar", path_, 1003);
    if (ErrorPtr e = read_fields(hdr)) return e;
    if (uint64_t(header_len_) + uint64_t(count_) * uint64_t(record_len_) > fsize) {
        // Reported, and the records that are there are read (a write may have failed before the end).
        const uint32_t there = static_cast<uint32_t>((fsize - uint64_t(header_len_)) / uint64_t(record_len_));
        raise(EG_CORRUPTION, 0, "DBUSEAREA",
              "Satzanzahl " + std::to_string(count_) + " größer als die Datei; gelesen werden "_cp + std::to_string(there) +
                  " Sätze"_cp,
              true, 1008);
        count_ = there;
    }
    return nullptr;
}

// The field descriptors after the first 32 bytes, up to the 0x0D end mark.
ErrorPtr DbfTable::read_fields(const std::string& hdr) {
    fields_.clear();
    int offset = 1;
    std::size_t pos = 32;
    bool terminated = false;
    while (pos < hdr.size()) {
        if (static_cast<unsigned char>(hdr[pos]) == 0x0D) { terminated = true; break; }
        if (pos + 32 > hdr.size()) break;
        const unsigned char* fd = reinterpret_cast<const unsigned char*>(hdr.data() + pos);
        FieldDef def;
        std::size_t nlen = 0;
        while (nlen < 11 && fd[nlen] != 0) ++nlen;
        def.name = UPPER(RTRIM(std::string_view(reinterpret_cast<const char*>(fd), nlen)));
        def.type = static_cast<char>(upper_char(static_cast<char>(fd[11])));
        def.width = fd[16];
        def.decimals = fd[17];
        if (def.type == 'C' && def.decimals > 0) { def.width += def.decimals * 256; def.decimals = 0; } // Clipper long text
        if (def.type == 'F') def.type = 'N';
        if (def.type != 'C' && def.type != 'N' && def.type != 'D' && def.type != 'L' && def.type != 'M')
            return open_error(EG_CORRUPTION, 0, "Feld " + def.name + ": Feldtyp " + std::string(1, def.type) + " wird nicht unterstützt"_cp, path_, 1004);
        if (def.width <= 0)
            return open_error(EG_CORRUPTION, 0, "Feld " + def.name + " hat die Breite 0", path_, 1005);
        if (def.type == 'N' && (def.width > 32 || def.decimals >= def.width))
            return open_error(EG_CORRUPTION, 0, "Feld " + def.name + ": falsche Breite", path_, 1005);
        if ((def.type == 'D' && def.width != 8) || (def.type == 'M' && def.width != 10 && def.width != 4))
            return open_error(EG_CORRUPTION, 0, "Feld " + def.name + ": falsche Breite", path_, 1005);
        def.offset = offset;
        offset += def.width;
        fields_.push_back(std::move(def));
        pos += 32;
    }
    if (!terminated || fields_.empty())
        return open_error(EG_CORRUPTION, 0, "Tabellenkopf beschädigt (Feldliste)"_cp, path_, 1006);
    if (offset != record_len_)
        return open_error(EG_CORRUPTION, 0, "Falsche Satzlänge "_cp + std::to_string(record_len_), path_, 1007);
    return nullptr;
}

// The memo file the version byte or the memo fields call for.
ErrorPtr DbfTable::open_memo(unsigned char ver) {
    OsFile& f = d_->dbf;
    bool has_memo = std::any_of(fields_.begin(), fields_.end(), [](const FieldDef& x) { return x.type == 'M'; });
    d_->memo_kind = MemoKind::None;
    if (ver == ver_fpt) d_->memo_kind = MemoKind::Fpt;
    else if (ver == ver_dbt || ver == 0x8B || ver == 0x87) d_->memo_kind = MemoKind::Dbt;
    else if (has_memo) d_->memo_kind = driver_ == "DBFNTX" ? MemoKind::Dbt : MemoKind::Fpt;
    if (driver_ == "DBFNTX" && d_->memo_kind == MemoKind::Fpt)
        return open_error(EG_OPEN, 0, "Die Memodatei (FPT) wird vom Treiber DBFNTX nicht unterstützt"_cp, path_, 1010);
    if (!has_memo) d_->memo_kind = MemoKind::None;
    if (d_->memo_kind != MemoKind::None) {
        d_->memo_path = memo_path_for(path_, d_->memo_kind);
        std::string merr;
        long os = 0;
        if (!d_->memo.open(d_->memo_path, d_->memo_kind, f.writable(), merr, os))
            return open_error(os ? EG_OPEN : EG_CORRUPTION, os, merr, d_->memo_path, 1011);
        if (!d_->memo.file().lock(lockpos::open_mode, 1, !shared_ && d_->memo.file().writable()))
            return open_error(EG_OPEN, OS_SHARING_VIOLATION, "Die Memodatei ist von einem anderen Benutzer geöffnet"_cp, d_->memo_path);
        d_->memo.set_exclusive(!shared_);
    }
    return nullptr;
}

void DbfTable::reset_after_open() {
    memo_pending_.assign(fields_.size(), std::nullopt);
    buf_.assign(static_cast<std::size_t>(record_len_), ' ');
    orig_ = buf_;
    dirty_ = false;
    header_dirty_ = false;
    keys_failed_ = tail_lost_ = appends_failed_ = false;
    locks_.clear();
    file_locked_ = false;
    append_holds_ = 0;
    order_ = nullptr;
    go_top();
}

bool DbfTable::create(const fs::path& path_in, const Layout& layout, const std::string& driver_in) {
    const std::string driver = UPPER(driver_in.empty() ? std::string("DBFCDX") : driver_in);
    fs::path path = resolved(with_dbf_extension(path_in));
    auto fail = [&](long gencode, long oscode, const std::string& desc, const fs::path& about = {}) {
        return raise_engine(driver, (about.empty() ? path : about).string(), gencode, oscode, "DBCREATE", desc);
    };
    for (;;) {
        // Layout check.
        Layout fields;
        std::string problem;
        int reclen = 1;
        bool has_memo = false;
        for (const auto& r : layout) {
            FieldDef x = r;
            x.name = UPPER(ALLTRIM(r.name));
            x.type = upper_char(r.type);
            if (x.type == 'D') x.width = 8;
            if (x.type == 'L') x.width = 1;
            if (x.type == 'M') { x.width = 10; has_memo = true; }
            if (x.type != 'N') x.decimals = 0;
            if (!valid_field_name(x.name)) problem = "Ungültiger Feldname \""_cp + x.name + "\"";
            else if (std::any_of(fields.begin(), fields.end(), [&](const FieldDef& o) { return o.name == x.name; }))
                problem = "Feldname doppelt: " + x.name;
            else if (x.type != 'C' && x.type != 'N' && x.type != 'D' && x.type != 'L' && x.type != 'M')
                problem = "Feld " + x.name + ": unbekannter Feldtyp";
            else if ((x.type == 'C' && (x.width < 1 || x.width > 254)) ||
                     (x.type == 'N' && (x.width < 1 || x.width > 20 || x.decimals < 0 || (x.decimals > 0 && x.decimals > x.width - 2))))
                problem = "Feld " + x.name + ": falsche Breite";
            if (!problem.empty()) break;
            x.offset = reclen;
            reclen += x.width;
            fields.push_back(x);
        }
        if (problem.empty() && fields.empty()) problem = "Keine Felder";
        if (problem.empty() && fields.size() > 255) problem = "Zu viele Felder";
        if (!problem.empty()) {
            if (fail(EG_CREATE, 0, problem)) continue;
            return false;
        }
        const MemoKind mk = has_memo ? (driver == "DBFNTX" ? MemoKind::Dbt : MemoKind::Fpt) : MemoKind::None;
        const fs::path memo = mk == MemoKind::None ? fs::path() : memo_path_for(path, mk);
        if (file_in_use(path) || (!memo.empty() && file_in_use(memo))) {
            if (fail(EG_CREATE, OS_SHARING_VIOLATION, "Die Datei ist von einem anderen Benutzer geöffnet"_cp)) continue;
            return false;
        }
        const int header_len = 32 + 32 * static_cast<int>(fields.size()) + 1;
        std::string hdr(static_cast<std::size_t>(header_len) + 1, '\0');
        auto* h = reinterpret_cast<unsigned char*>(hdr.data());
        h[0] = mk == MemoKind::Fpt ? ver_fpt : mk == MemoKind::Dbt ? ver_dbt : ver_plain;
        Date today = Date::today();
        h[1] = static_cast<unsigned char>(today.year() - 1900);
        h[2] = static_cast<unsigned char>(today.month());
        h[3] = static_cast<unsigned char>(today.day());
        put_le32(h + 4, 0);
        h[8] = header_len & 0xFF; h[9] = header_len >> 8;
        h[10] = reclen & 0xFF; h[11] = reclen >> 8;
        h[29] = runtime().ansi ? cp_ansi : cp_oem850;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            unsigned char* fd = h + 32 + 32 * i;
            std::memcpy(fd, fields[i].name.data(), fields[i].name.size());
            fd[11] = static_cast<unsigned char>(fields[i].type);
            put_le32(fd + 12, static_cast<uint32_t>(fields[i].offset));
            fd[16] = static_cast<unsigned char>(fields[i].width);
            fd[17] = static_cast<unsigned char>(fields[i].decimals);
        }
        h[header_len - 1] = 0x0D;
        h[header_len] = 0x1A;
        OsFile f;
        long os = 0;
        bool ok = f.create(path) && f.write_at(0, hdr.data(), hdr.size());
        if (!ok) os = f.last_error();
        f.close();
        // A failure names the file that could not be made: the table or its memo file.
        const bool table_made = ok;
        if (ok && mk != MemoKind::None) ok = MemoFile::create(memo, mk, os);
        if (!ok) {
            if (fail(EG_CREATE, os, "", table_made ? memo : path)) continue;
            return false;
        }
        return true;
    }
}

void DbfTable::close() {
    if (close_hook_) { remove_close_hook(close_hook_); close_hook_ = 0; }
    if (!d_->dbf.is_open()) return;
    // A held write stays written.
    if (held_.on) release_write();
    if (!read_only_) {
        flush_record();
        drop_unwritten();
        bool ok = flush_tail();
        // A shared handle's count may be stale: another process may have appended since.
        if (header_dirty_ && !shared_) ok = settle_header() && ok;
        if (ok && !keys_failed_ && !appends_failed_) notify_settled();
    }
    d_->tail.clear();
    d_->win_count = 0;
    d_->last_read = 0;
    d_->memo.close();
    d_->dbf.close(); // releases every lock of this handle
    d_->memo_kind = MemoKind::None;
    d_->memo_path.clear();
    locks_.clear();
    file_locked_ = false;
    append_holds_ = 0;
    order_ = nullptr;
    eof_ = bof_ = true;
    recno_ = 0;
    count_ = 0;
}

int DbfTable::field_index(std::string_view name) const {
    std::string up = UPPER(ALLTRIM(name));
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == up) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------- header and records

bool DbfTable::read_header_count(uint32_t& n) {
    if (!shared_) { n = count_; return true; }
    unsigned char b[4];
    if (!d_->dbf.read_at(4, b, 4)) return false;
    uint32_t c = le32(b);
    // A count beyond the file's end (damage, or a writer caught midway) is cut to what is there.
    uint64_t size = d_->dbf.size();
    uint64_t fit = size > uint64_t(header_len_) ? (size - header_len_) / record_len_ : 0;
    n = static_cast<uint32_t>(std::min<uint64_t>(c, fit));
    return true;
}

uint32_t DbfTable::record_count() {
    if (!is_open()) return 0;
    uint32_t n;
    if (read_header_count(n)) count_ = n;
    return count_;
}

bool DbfTable::write_header_count() {
    unsigned char b[7];
    Date today = Date::today();
    b[0] = static_cast<unsigned char>(today.year() - 1900);
    b[1] = static_cast<unsigned char>(today.month());
    b[2] = static_cast<unsigned char>(today.day());
    // Never a count beyond the records the file holds.
    const uint64_t size = d_->dbf.size();
    const uint64_t there = size > uint64_t(header_len_) ? (size - uint64_t(header_len_)) / uint64_t(record_len_) : 0;
    put_le32(b + 3, static_cast<uint32_t>(std::min<uint64_t>(count_, there)));
    header_dirty_ = false;
    return d_->dbf.write_at(1, b, 7);
}

bool DbfTable::settle_header() {
    if (write_header_count()) return true;
    const long cause = d_->dbf.last_error();
    // The records the header on the disk counts stay, those appended since
    // go: the file is as it was at the last count written, and the indexes
    // are built anew from it.
    unsigned char b[4];
    const std::string head_failed = "Der Kopf der Tabelle kann nicht geschrieben werden";
    if (!d_->dbf.read_at(4, b, 4)) {
        header_dirty_ = true;
        raise(EG_WRITE, cause, "DBCOMMIT", head_failed);
        return false;
    }
    const uint32_t counted = std::min(le32(b), count_);
    if (counted == count_) {
        header_dirty_ = true;   // tried again at the next commit
        raise(EG_WRITE, cause, "DBCOMMIT", head_failed);
        return false;
    }
    const uint64_t end = uint64_t(header_len_) + uint64_t(counted) * record_len_;
    if (d_->dbf.size() > end) {
        const char eofm = 0x1A;
        // Cut behind the end mark's place, which then holds a record's first byte: a write within the file.
        if (d_->dbf.truncate(end + 1)) d_->dbf.write_at(end, &eofm, 1);
    }
    count_ = counted;
    d_->win_count = 0;
    if (recno_ > count_) load_phantom();
    for (auto* o : observers_) o->table_rebuilt();
    tail_lost_ = appends_failed_ = true;
    raise(EG_WRITE, cause, "DBCOMMIT",
          head_failed + "; die seit dem letzten Speichern angehängten Sätze sind nicht in der Tabelle"_cp);
    return false;
}

void DbfTable::load_phantom() {
    recno_ = count_ + 1;
    buf_.assign(static_cast<std::size_t>(record_len_), ' ');
    orig_ = buf_;
    dirty_ = false;
    std::fill(memo_pending_.begin(), memo_pending_.end(), std::nullopt);
    eof_ = true;
}

bool DbfTable::read_record(uint32_t n) {
    // An order may name a record another handle appended since we last counted.
    if (n > count_) record_count();
    if (n < 1 || n > count_) { load_phantom(); return false; }
    buf_.resize(static_cast<std::size_t>(record_len_));
    if (!load_bytes(n, buf_.data())) {
        load_phantom();
        raise(EG_READ, d_->dbf.last_error(), "DBSKIP", "Satz " + std::to_string(n) + " liegt hinter dem Dateiende");
        return false;
    }
    recno_ = n;
    orig_ = buf_;
    dirty_ = false;
    for (auto& m : memo_pending_) m.reset();
    eof_ = false;
    return true;
}

bool DbfTable::visible() const { return !(runtime().deleted_hidden && deleted()); }

// ---------------------------------------------------------------- navigation

bool DbfTable::go_to(uint32_t n) {
    if (!is_open()) return false;
    flush_record();
    if (n > count_) record_count();
    bof_ = false;
    found_ = false;
    read_record(n);
    return !eof_;
}

bool DbfTable::position(uint32_t n, bool found) {
    if (!is_open()) return false;
    flush_record();
    if (n > count_) record_count();
    bof_ = false;
    read_record(n);
    found_ = found && !eof_;
    return !eof_;
}

bool DbfTable::skip_hidden_forward() {
    while (!eof_ && !visible()) {
        uint32_t r = step_forward();
        if (r == 0) { load_phantom(); return false; }
        read_record(r);
    }
    return !eof_;
}

bool DbfTable::skip_hidden_back() {
    while (!eof_ && !visible()) {
        uint32_t r = step_back();
        if (r == 0) return false;
        read_record(r);
    }
    return !eof_;
}

uint32_t DbfTable::step_forward() {
    if (order_) return order_->next(recno_, buf_);
    if (recno_ >= count_) record_count(); // another process may have appended
    return recno_ < count_ ? recno_ + 1 : 0;
}

uint32_t DbfTable::step_back() {
    if (order_) return order_->prev(recno_, buf_);
    if (recno_ > count_ + 1) return count_;
    return recno_ > 1 ? recno_ - 1 : 0;
}

bool DbfTable::go_top() {
    if (!is_open()) return false;
    flush_record();
    record_count();
    found_ = false;
    bof_ = false;
    uint32_t r = order_ ? order_->first() : (count_ > 0 ? 1 : 0);
    if (r == 0) { load_phantom(); bof_ = true; return false; }
    read_record(r);
    if (!skip_hidden_forward()) { bof_ = true; return false; }
    return true;
}

bool DbfTable::go_bottom() {
    if (!is_open()) return false;
    flush_record();
    record_count();
    found_ = false;
    bof_ = false;
    uint32_t r = order_ ? order_->last() : count_;
    if (r == 0) { load_phantom(); bof_ = true; return false; }
    read_record(r);
    if (!skip_hidden_back()) { load_phantom(); bof_ = true; return false; }
    return true;
}

bool DbfTable::skip(long n) {
    if (!is_open()) return false;
    flush_record();
    found_ = false;
    if (n == 0) {
        if (recno_ > count_) record_count();
        bool was_bof = bof_;
        read_record(recno_);
        bof_ = was_bof;
        return !eof_;
    }
    if (n > 0) {
        bof_ = false;
        for (long i = 0; i < n && !eof_; ++i) {
            for (;;) {
                uint32_t r = step_forward();
                if (r == 0) { load_phantom(); break; }
                read_record(r);
                if (eof_ || visible()) break;
            }
        }
        return !eof_;
    }
    bof_ = false;
    for (long i = 0; i < -n; ++i) {
        bool hit_bof = false;
        if (eof_) {
            record_count();
            uint32_t r = order_ ? order_->last() : count_;
            if (r == 0) { hit_bof = true; }
            else {
                read_record(r);
                if (!visible() && !skip_hidden_back()) hit_bof = true;
            }
        } else {
            for (;;) {
                uint32_t r = step_back();
                if (r == 0) { hit_bof = true; break; }
                read_record(r);
                if (eof_ || visible()) break;
            }
        }
        if (hit_bof) {
            go_top();
            bof_ = true;
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- field values

Usual DbfTable::empty_value(char type) {
    switch (type) {
    case 'N': return Usual(0.0);
    case 'D': return Usual(Date());
    case 'L': return Usual(false);
    default: return Usual(std::string());
    }
}

std::string_view DbfTable::raw_field(std::string_view record, int i) const {
    const FieldDef& f = fields_[static_cast<std::size_t>(i)];
    if (record.size() < static_cast<std::size_t>(f.offset + f.width)) return {};
    return record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
}

Usual DbfTable::value_of(std::string_view record, int i) {
    if (i < 0 || i >= field_count()) return Usual();
    const FieldDef& f = fields_[static_cast<std::size_t>(i)];
    std::string_view raw = raw_field(record, i);
    switch (f.type) {
    case 'C':
        return oem_ ? Usual(cp850_to_cp1252(raw)) : Usual(raw);
    case 'N':
        return Usual(parse_number(raw));
    case 'D': {
        bool blank = std::all_of(raw.begin(), raw.end(), [](char c) { return c == ' ' || c == '0' || c == '\0'; });
        return blank ? Usual(Date()) : Usual(STOD(raw));
    }
    case 'L':
        return Usual(!raw.empty() && (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y'));
    case 'M': {
        bool ok = true;
        uint32_t block = parse_memo_pointer(raw, ok);
        std::string text, err;
        if (!ok) {
            raise(EG_CORRUPTION, 0, "FIELDGET", "Feld " + f.name + ": beschädigter Memozeiger"_cp, true, 1020);
            return Usual(std::string());
        }
        if (block == 0) return Usual(std::string());
        if (!d_->memo.is_open()) return Usual(std::string());
        if (!d_->memo.read(block, text, err)) {
            raise(EG_CORRUPTION, 0, "FIELDGET", "Feld " + f.name + ": " + err, true, 1021);
            return Usual(std::string());
        }
        return oem_ ? Usual(cp850_to_cp1252(text)) : Usual(std::move(text));
    }
    }
    return Usual();
}

Usual DbfTable::get(int i) {
    if (i < 0 || i >= field_count()) return Usual();
    if (fields_[static_cast<std::size_t>(i)].type == 'M' && memo_pending_[static_cast<std::size_t>(i)])
        return Usual(*memo_pending_[static_cast<std::size_t>(i)]);
    return value_of(buf_, i);
}

std::string DbfTable::encode_value(const FieldDef& f, const Usual& v, bool& ok, long& gencode) {
    ok = true;
    const std::size_t w = static_cast<std::size_t>(f.width);
    switch (f.type) {
    case 'C': {
        if (!v.is_nil() && !v.is_string()) break;
        std::string s = v.str().substr(0, w);
        s.resize(w, ' ');
        return oem_ ? cp1252_to_cp850(s) : s;
    }
    case 'M':
        if (!v.is_nil() && !v.is_string()) break;
        return v.str();
    case 'N': {
        if (!v.is_nil() && !v.is_number()) break;
        double x = v.num();
        if (!std::isfinite(x)) { ok = false; gencode = EG_DATAWIDTH; return {}; }
        double p = std::pow(10.0, f.decimals);
        double scaled = std::round(x * p);
        char tmp[64];
        int n;
        if (std::fabs(scaled) < 1e15) {
            // Exact digits from the scaled integer (and no "-0").
            long long v = static_cast<long long>(scaled);
            bool neg = v < 0;
            unsigned long long u = static_cast<unsigned long long>(neg ? -v : v);
            char digits[32];
            int nd = 0;
            do { digits[nd++] = static_cast<char>('0' + u % 10); u /= 10; } while (u || nd <= f.decimals);
            n = 0;
            if (neg) tmp[n++] = '-';
            for (int k = nd - 1; k >= 0; --k) {
                tmp[n++] = digits[k];
                if (k == f.decimals && f.decimals > 0) tmp[n++] = '.';
            }
        } else {
            double r = scaled / p;
            n = std::snprintf(tmp, sizeof tmp, "%.*f", f.decimals, r);
        }
        if (n < 0 || static_cast<std::size_t>(n) > w) { ok = false; gencode = EG_DATAWIDTH; return {}; }
        std::string out(w - static_cast<std::size_t>(n), ' ');
        out.append(tmp, static_cast<std::size_t>(n));
        return out;
    }
    case 'D':
        if (!v.is_nil() && !v.is_date()) break;
        return DTOS(v.date());
    case 'L':
        if (!v.is_nil() && !v.is_logic()) break;
        return v.logic() ? "T" : "F";
    }
    ok = false;
    gencode = EG_DATATYPE;
    return {};
}

bool DbfTable::can_write(uint32_t n, const char* op) {
    if (read_only_) { raise(EG_READONLY, 0, op, "Die Tabelle ist schreibgeschützt geöffnet"_cp); return false; }
    if (shared_ && !record_locked(n)) {
        raise(EG_UNLOCKED, 0, op, "Satz " + std::to_string(n) + " ist nicht gesperrt");
        return false;
    }
    return true;
}

bool DbfTable::put(int i, const Usual& value) {
    if (!is_open() || i < 0 || i >= field_count()) return false;
    if (eof_) return false; // the phantom record takes nothing
    if (!can_write(recno_, "FIELDPUT")) return false;
    const FieldDef& f = fields_[static_cast<std::size_t>(i)];
    bool ok;
    long gencode = 0;
    std::string bytes = encode_value(f, value, ok, gencode);
    if (!ok) {
        std::string desc = gencode == EG_DATAWIDTH
            ? "Der Wert passt nicht in das Feld " + f.name + " (N " + std::to_string(f.width) + "," + std::to_string(f.decimals) + ")"
            : "Falscher Datentyp für das Feld "_cp + f.name;
        raise(gencode, 0, "FIELDPUT", desc);
        return false;
    }
    if (f.type == 'M') {
        memo_pending_[static_cast<std::size_t>(i)] = bytes;
    } else {
        std::memcpy(buf_.data() + f.offset, bytes.data(), bytes.size());
    }
    dirty_ = true;
    return true;
}

bool DbfTable::put_stored(int i, std::string_view bytes) {
    if (!is_open() || i < 0 || i >= field_count() || eof_) return false;
    const FieldDef& f = fields_[static_cast<std::size_t>(i)];
    if (bytes.size() != static_cast<std::size_t>(f.width)) return false;
    if (!can_write(recno_, "FIELDPUT")) return false;
    std::memcpy(buf_.data() + f.offset, bytes.data(), bytes.size());
    memo_pending_[static_cast<std::size_t>(i)].reset();
    dirty_ = true;
    return true;
}

bool DbfTable::write_buffer(bool is_append) {
    // The record's texts stay under the memo lock until the record is
    // written; a record that is not takes them out of the memo file again.
    struct Texts {
        MemoFile& memo;
        bool held = false, keep = false;
        ~Texts() {
            if (held) memo.release(keep);
        }
    } texts{d_->memo};
    const auto written = [&texts](bool ok) {
        texts.keep = ok;
        return ok;
    };
    // Memo texts first, so the record carries their blocks.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (!memo_pending_[i]) continue;
        const FieldDef& f = fields_[i];
        std::string text = oem_ ? cp1252_to_cp850(*memo_pending_[i]) : *memo_pending_[i];
        bool ok = true;
        uint32_t old_block = parse_memo_pointer(std::string_view(orig_).substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width)), ok);
        uint32_t block = 0;
        std::string err;
        if (d_->memo.is_open() && !texts.held) texts.held = d_->memo.hold(err);
        if (!texts.held || !d_->memo.write(ok ? old_block : 0, text, block, err)) {
            // The table stays as it was: a record never written is dropped,
            // a change is taken back, so that no later write puts it in.
            const long cause = d_->memo.is_open() ? d_->memo.file().last_error() : 0;
            if (unwritten_) drop_unwritten();
            else discard_change();
            raise_about(d_->memo_path, EG_WRITE, cause, "DBCOMMIT", err.empty() ? std::string("Memodatei fehlt") : err);
            return false;
        }
        std::string ptr = format_memo_pointer(block, f.width);
        std::memcpy(buf_.data() + f.offset, ptr.data(), ptr.size());
        memo_pending_[i].reset();
    }
    if (unwritten_) {
        // The new record goes out as an append does, its texts already there.
        unwritten_ = false;
        return written(place_append());
    }
    const uint64_t off = uint64_t(header_len_) + uint64_t(recno_ - 1) * record_len_;
    std::string_view old = orig_;
    if (!is_append && shared_ && !observers_.empty()) {
        d_->scratch.resize(static_cast<std::size_t>(record_len_));
        if (d_->dbf.read_at(off, d_->scratch.data(), d_->scratch.size())) old = d_->scratch;
    }
    if (is_append) old = {};
    // The bytes in the file, to go back when the write fails or its keys cannot follow.
    const std::string before(old);
    if (held_.on && !held_.written)
        for (auto* o : observers_) o->hold_change(true);
    if (!observers_take(recno_, before)) {
        write_undone(recno_, true);
        return false;
    }
    // A record that may hold the new blocks' pointers keeps its texts.
    if (!store_bytes(recno_, buf_.data())) {
        const long cause = d_->dbf.last_error();
        const bool as_before = put_back_record(recno_, before);
        written(!as_before);
        write_undone(recno_, as_before);
        raise(EG_WRITE, cause, "DBCOMMIT", "Satz " + std::to_string(recno_) + " kann nicht geschrieben werden");
        return false;
    }
    const RecordObserver::Keys keys = notify_written(recno_, before);
    if (keys == RecordObserver::Keys::taken_back) {
        const bool as_before = put_back_record(recno_, before);
        written(!as_before);
        write_undone(recno_, as_before);
        return false;
    }
    written(true);
    if (held_.on && !held_.written) held_change(recno_, before);
    orig_ = buf_;
    dirty_ = false;
    header_dirty_ = true;
    return keys == RecordObserver::Keys::followed;
}

bool DbfTable::observers_take(uint32_t n, std::string_view old) {
    bool go = true;
    for (auto* o : observers_) go = o->before_write(n, old, buf_) && go;
    return go;
}

RecordObserver::Keys DbfTable::notify_written(uint32_t n, std::string_view old) {
    RecordObserver::Keys keys = RecordObserver::Keys::followed;
    for (auto* o : observers_) {
        const RecordObserver::Keys k = o->after_write(n, old, buf_);
        if (k == RecordObserver::Keys::taken_back) return k;
        if (k == RecordObserver::Keys::failed) keys = k;
    }
    if (keys == RecordObserver::Keys::failed) keys_failed_ = true;
    return keys;
}

bool DbfTable::put_back_record(uint32_t n, std::string_view before) {
    if (before.size() != static_cast<std::size_t>(record_len_)) return false;
    // The read window may hold what went out.
    d_->win_count = 0;
    return store_bytes(n, before.data()) || d_->dbf.holds(uint64_t(header_len_) + uint64_t(n - 1) * record_len_, before);
}

void DbfTable::write_undone(uint32_t n, bool record_as_before) {
    for (auto* o : observers_) o->write_failed(n, record_as_before);
    if (!record_as_before) return;
    // The change is not taken again by the next write.
    discard_change();
}

void DbfTable::discard_change() {
    buf_ = orig_;
    for (auto& m : memo_pending_) m.reset();
    dirty_ = false;
}

void DbfTable::notify_settled() {
    for (auto* o : observers_) o->settled();
}

bool DbfTable::flush_record() {
    if (!dirty_ || !is_open() || eof_) { dirty_ = false; return true; }
    if (read_only_) { dirty_ = false; return false; }
    if (shared_ && !record_locked(recno_)) {
        // Changes of a record we do not hold are not written.
        raise(EG_UNLOCKED, 0, "DBCOMMIT", "Satz " + std::to_string(recno_) + " ist nicht gesperrt");
        discard_change();
        return false;
    }
    return write_buffer(false);
}

bool DbfTable::commit() {
    if (!is_open()) return false;
    bool ok = flush_record();
    if (!shared_ && !read_only_) ok = flush_tail() && ok;
    if (!shared_ && header_dirty_ && !read_only_) ok = settle_header() && ok;
    // Records or keys that could not be written since the last commit make this one fail.
    if (keys_failed_ || tail_lost_) ok = false;
    keys_failed_ = tail_lost_ = false;
    if (ok && !read_only_ && !appends_failed_) notify_settled();
    return ok;
}

bool DbfTable::refresh() {
    if (!is_open()) return false;
    drop_unwritten();
    dirty_ = false;
    for (auto& m : memo_pending_) m.reset();
    if (recno_ > count_) record_count();
    bool was_bof = bof_;
    read_record(recno_);
    bof_ = was_bof;
    return true;
}

bool DbfTable::delete_record() {
    if (!is_open() || eof_) return false;
    if (!can_write(recno_, "DBDELETE")) return false;
    buf_[0] = '*';
    dirty_ = true;
    return write_buffer(false);
}

bool DbfTable::recall() {
    return recall_unwritten() && write_buffer(false);
}

bool DbfTable::recall_unwritten() {
    if (!is_open() || eof_) return false;
    if (!can_write(recno_, "DBRECALL")) return false;
    buf_[0] = ' ';
    dirty_ = true;
    return true;
}

bool DbfTable::reserve_append() {
    if (!is_open()) return false;
    if (read_only_) { raise(EG_READONLY, 0, "DBAPPEND", "Die Tabelle ist schreibgeschützt geöffnet"_cp); return false; }
    if (appends_failed_) {
        raise(EG_WRITE, 0, "DBAPPEND", "Satz kann nicht angehängt werden: die Tabelle konnte nicht geschrieben werden"_cp);
        return false;
    }
    flush_record();
    // Held until the record is placed (the caller's hold, when there is one, goes on).
    if (!hold_append_lock()) return false;
    record_count();
    const uint32_t n = count_ + 1;
    if (shared_ && !d_->dbf.lock(lockpos::record_base + n, 1, true)) {
        // Somebody holds a lock on the record number we are about to create.
        release_append_lock();
        runtime().net_err = true;
        raise(EG_APPENDLOCK, OS_LOCK_VIOLATION, "DBAPPEND", "");
        return false;
    }
    if (shared_ && std::find(locks_.begin(), locks_.end(), n) == locks_.end()) locks_.push_back(n);
    recno_ = n;
    eof_ = bof_ = false;
    found_ = false;
    buf_.assign(static_cast<std::size_t>(record_len_), ' ');
    orig_ = buf_;
    for (auto& m : memo_pending_) m.reset();
    return true;
}

bool DbfTable::place_append() {
    struct Release {
        DbfTable* t;
        ~Release() { t->release_append_lock(); }
    } release{this};
    const uint32_t n = recno_;
    const bool hold = held_.on && !held_.written;
    if (hold)
        for (auto* o : observers_) o->hold_change(true);
    if (!shared_) {
        if (!observers_take(n, {})) {
            for (auto* o : observers_) o->write_failed(n, true);
            load_phantom();
            return false;
        }
        // Held exclusively: appended records collect in memory and go out in one write.
        if (d_->tail.empty()) d_->tail_first = n;
        d_->tail += buf_;
        const uint32_t count_before = count_;
        const bool header_before = header_dirty_;
        count_ = n;
        header_dirty_ = true;
        orig_ = buf_;
        if (notify_written(n, {}) == RecordObserver::Keys::taken_back) {
            // The record leaves the collected ones again.
            d_->tail.resize(d_->tail.size() - buf_.size());
            count_ = count_before;
            header_dirty_ = header_before;
            for (auto* o : observers_) o->write_failed(n, true);
            load_phantom();
            return false;
        }
        dirty_ = false;
        runtime().net_err = false;
        if (hold) {
            held_change(n, {});
            held_.count_before = count_before;
            held_.header_dirty = header_before;
            // The file as it is: the record may go out with the collected ones before the hold ends.
            held_.only_collected = d_->tail.size() == buf_.size();
            held_.length = d_->dbf.size();
            const uint64_t off = uint64_t(header_len_) + uint64_t(n - 1) * record_len_;
            held_.end_read = off < held_.length && d_->dbf.read_at(off, &held_.end_byte, 1);
        }
        if (d_->tail.size() >= tail_bytes && !flush_tail()) return false;
        return true;
    }
    std::string out = buf_;
    out.push_back(0x1A);
    const uint64_t off = uint64_t(header_len_) + uint64_t(n - 1) * record_len_;
    // Past the header's count the record is no record yet: it goes out before
    // the index files are marked, so that a write that fails (a full disk)
    // leaves the table, cut back to its length, and its indexes as they were.
    const uint64_t length = d_->dbf.size();
    char end_byte = 0;
    const bool end_read = off < length && d_->dbf.read_at(off, &end_byte, 1);
    if (!d_->dbf.write_at(off, out.data(), out.size())) {
        const long cause = d_->dbf.last_error();
        d_->dbf.truncate(length);
        if (end_read) d_->dbf.write_at(off, &end_byte, 1);
        load_phantom();
        unlock_record(n);
        raise(EG_WRITE, cause, "DBAPPEND", "Satz kann nicht angehängt werden"_cp);
        return false;
    }
    // The header's date and count as they were, for an append that is taken back.
    unsigned char head[7];
    const bool head_read = d_->dbf.read_at(1, head, sizeof head);
    auto cut_back = [&] {
        const bool as_before = cut_to(length, off, end_read, end_byte, head_read, head);
        count_ = n - 1;
        d_->win_count = 0;
        for (auto* o : observers_) o->write_failed(n, as_before);
        load_phantom();
        unlock_record(n);
        return false;
    };
    if (!observers_take(n, {})) return cut_back();
    count_ = n;
    // Until the header counts it, the record is none for a reader: a header
    // that cannot be written takes the record back out of the file.
    if (!write_header_count()) {
        const long cause = d_->dbf.last_error();
        cut_back();
        raise(EG_WRITE, cause, "DBAPPEND", "Satz kann nicht angehängt werden"_cp);
        return false;
    }
    orig_ = buf_;
    if (notify_written(n, {}) == RecordObserver::Keys::taken_back) return cut_back();
    dirty_ = false;
    runtime().net_err = false;
    if (hold) {
        held_change(n, {});
        held_.length = length;
        held_.end_read = end_read;
        held_.end_byte = end_byte;
        held_.head_read = head_read;
        if (head_read) std::memcpy(held_.head, head, sizeof head);
        held_.count_before = n - 1;
    }
    return true;
}

// ---------------------------------------------------------------- held writes

void DbfTable::hold_write() {
    if (held_.on) release_write();
    held_ = HeldWrite{};
    held_.on = is_open() && !read_only_;
}

void DbfTable::held_change(uint32_t n, std::string_view before) {
    held_.written = true;
    held_.recno = n;
    held_.append = before.empty();
    held_.before = std::string(before);
    held_.header_dirty = header_dirty_;
    // The header as it is: an exclusive handle writes its date and count at the commit.
    held_.head_read = d_->dbf.read_at(1, held_.head, sizeof held_.head);
    // No other append comes after the record while it may be cut off again.
    if (held_.append) ++append_holds_;
}

bool DbfTable::release_write() {
    const HeldWrite h = std::move(held_);
    held_ = HeldWrite{};
    if (!h.on) return true;
    bool ok = true;
    for (auto* o : observers_) {
        if (h.written) ok = o->release_change() && ok;
        else o->hold_change(false);
    }
    if (h.written && h.append) release_append_lock();
    if (h.unlock) unlock_record(h.recno);
    return ok;
}

bool DbfTable::cut_to(uint64_t length, uint64_t off, bool end_read, char end_byte, bool head_read,
                      const unsigned char* head) {
    // The count first, then the cut: a handle opening meanwhile, or a table
    // left by a kill between, has a count the file holds. A count that
    // cannot be written back keeps the record, counted, in the file.
    if (head_read && !d_->dbf.write_at(1, head, 7)) return false;
    bool as_before = d_->dbf.truncate(length);
    if (end_read) as_before = d_->dbf.write_at(off, &end_byte, 1) && as_before;
    return as_before;
}

bool DbfTable::take_back_write() {
    const HeldWrite h = std::move(held_);
    held_ = HeldWrite{};
    if (!h.on) return false;
    if (!h.written || !is_open()) {
        for (auto* o : observers_) o->hold_change(false);
        return false;
    }
    const uint32_t n = h.recno;
    bool as_before = true;
    bool in_memory = false;   // only the records collected for one write changed: no cause from the file
    if (h.append && shared_) {
        const uint64_t off = uint64_t(header_len_) + uint64_t(n - 1) * record_len_;
        as_before = cut_to(h.length, off, h.end_read, h.end_byte, h.head_read, h.head);
        count_ = h.count_before;
        d_->win_count = 0;
    } else if (h.append) {
        const std::size_t len = static_cast<std::size_t>(record_len_);
        const uint64_t off = uint64_t(header_len_) + uint64_t(n - 1) * record_len_;
        if (!d_->tail.empty()) {
            // Still among the records collected for one write: it leaves them again.
            in_memory = true;
            as_before = d_->tail_first + d_->tail.size() / len - 1 == n;
            if (as_before) {
                d_->tail.resize(d_->tail.size() - len);
                header_dirty_ = h.header_dirty;
            }
        } else if (h.only_collected) {
            // Written with its count: the file goes back to its header, then to its length.
            as_before = cut_to(h.length, off, h.end_read, h.end_byte, h.head_read, h.head);
            if (as_before) header_dirty_ = h.header_dirty;
        } else {
            // Written with records appended before it: those stay, counted.
            // The count first, then the cut, as cut_to does.
            const char end = 0x1A;
            count_ = h.count_before;
            as_before = write_header_count() && d_->dbf.truncate(off) && d_->dbf.write_at(off, &end, 1);
        }
        // A count that could not go back keeps the record, counted.
        count_ = as_before ? h.count_before : n;
        d_->win_count = 0;
    } else {
        as_before = put_back_record(n, h.before);
        if (!shared_ && h.head_read) as_before = d_->dbf.write_at(1, h.head, sizeof h.head) && as_before;
        if (as_before) header_dirty_ = h.header_dirty;
    }
    const long cause = as_before || in_memory ? 0 : d_->dbf.last_error();
    // Index files that cannot go back stay marked, and say so.
    for (auto* o : observers_) o->write_failed(n, as_before);
    if (!as_before)
        raise(EG_WRITE, cause, "DBCOMMIT", "Satz " + std::to_string(n) + " kann nicht zurückgenommen werden"_cp);
    if (h.append) {
        if (recno_ == n) load_phantom();
        unlock_record(n);
        release_append_lock();
    } else if (as_before && recno_ == n) {
        orig_ = h.before;
        if (!dirty_) buf_ = orig_;
    }
    return as_before;
}

bool DbfTable::append() {
    return reserve_append() && place_append();
}

bool DbfTable::append_unwritten() {
    if (!reserve_append()) return false;
    unwritten_ = true;
    dirty_ = true;
    return true;
}

void DbfTable::drop_unwritten() {
    if (!unwritten_) return;
    unwritten_ = false;
    const uint32_t n = recno_;
    load_phantom();
    unlock_record(n);
    release_append_lock();
}

// ---------------------------------------------------------------- locks

bool DbfTable::hold_append_lock() {
    if (!is_open()) return false;
    if (read_only_) { raise(EG_READONLY, 0, "DBAPPEND", "Die Tabelle ist schreibgeschützt geöffnet"_cp); return false; }
    if (shared_ && append_holds_ == 0) {
        for (;;) {
            if (d_->dbf.lock_wait(lockpos::append, 1, true, append_wait_ms)) break;
            runtime().net_err = true;
            if (raise(EG_APPENDLOCK, OS_LOCK_VIOLATION, "DBAPPEND", "")) continue;
            return false;
        }
    }
    ++append_holds_;
    return true;
}

void DbfTable::release_append_lock() {
    if (append_holds_ == 0) return;
    if (--append_holds_ == 0 && shared_ && is_open()) d_->dbf.unlock(lockpos::append, 1);
}

bool DbfTable::record_locked(uint32_t n) const {
    if (!shared_ || file_locked_) return true;
    return std::find(locks_.begin(), locks_.end(), n) != locks_.end();
}

bool DbfTable::lock_record(uint32_t n) {
    if (!is_open()) return false;
    if (!shared_) return n >= 1;
    if (n < 1) return false;
    if (record_locked(n)) return true;
    if (n > count_) record_count();
    if (n > count_) return false;
    if (!d_->dbf.lock(lockpos::record_base + n, 1, true)) return false;
    locks_.push_back(n);
    if (n == recno_ && !dirty_) { bool b = bof_; read_record(n); bof_ = b; } // see the latest committed state
    return true;
}

bool DbfTable::unlock_record(uint32_t n) {
    if (!is_open()) return false;
    if (n == recno_ && dirty_) flush_record();
    if (!shared_) return true;
    // A held write's record stays locked until the hold ends.
    if (held_.written && n == held_.recno) {
        held_.unlock = true;
        return true;
    }
    auto it = std::find(locks_.begin(), locks_.end(), n);
    if (it == locks_.end()) return true;
    if (!file_locked_) d_->dbf.unlock(lockpos::record_base + n, 1);
    locks_.erase(it);
    return true;
}

void DbfTable::unlock_all() {
    if (!is_open()) return;
    if (dirty_) flush_record();
    const uint32_t kept = held_.written && record_locked(held_.recno) ? held_.recno : 0;
    if (shared_ && kept) {
        // A held write's record stays locked until the hold ends.
        d_->dbf.unlock(lockpos::record_base, kept);
        d_->dbf.unlock(lockpos::record_base + kept + 1, lockpos::record_span - kept - 1);
        held_.unlock = true;
    } else if (shared_) {
        d_->dbf.unlock(lockpos::record_base, lockpos::record_span);
    }
    locks_.clear();
    if (shared_ && kept) locks_.push_back(kept);
    file_locked_ = false;
}

bool DbfTable::lock_file() {
    if (!is_open()) return false;
    if (!shared_ || file_locked_) return true;
    if (!d_->dbf.lock(lockpos::record_base, lockpos::record_span, true)) return false;
    file_locked_ = true;
    return true;
}

// ---------------------------------------------------------------- whole table

namespace {

// Puts a file whose data are on the disk in the place of another (or of
// none), then writes the folders' entries. Until those are on the disk the
// old file keeps a name: the two names are swapped, and swapped back when
// that write fails, so that the old file is in its place again. A file
// system that cannot swap names (FAT, some network folders) gets a plain
// move; a failure after it leaves the new file in the old one's place.
// Every failure gives its cause in os_code.
Placed move_into_place(const fs::path& from, const fs::path& to, bool old_there, long& os_code) {
    const fs::path from_dir = from.parent_path(), to_dir = to.parent_path();
    const auto entries_written = [&] {
        return sync_folder(to_dir, &os_code) && (from_dir == to_dir || sync_folder(from_dir, &os_code));
    };
    if (old_there) {
        const int e = exchange_names(from, to);
        if (e == 0) {
            if (!entries_written()) {
                if (exchange_names(from, to) != 0) return Placed::Swapped;
                long ignored = 0;
                sync_folder(to_dir, &ignored);
                return Placed::OldKept;
            }
            // The old file, under the name the new one had; left there, the cause is said.
            if (const int gone = remove_file(from)) os_code = os_code_from_errno(gone);
            return Placed::Done;
        }
        if (!cannot_exchange(e)) {
            os_code = os_code_from_errno(e);
            return Placed::OldKept;
        }
    }
    if (const int e = rename_file(from, to)) {
        os_code = os_code_from_errno(e);
        return Placed::OldKept;
    }
    if (entries_written()) return Placed::Done;
    if (!old_there && rename_file(to, from) == 0) return Placed::OldKept;
    return Placed::NewOnly;
}

} // namespace


bool DbfTable::remove_leftovers(long* os_code) {
    if (rebuilding_) return true;   // the old table beside is the command's own
    fs::path part = path_;
    part += ".KV$";
    long os = 0;
    std::error_code ec;
    const auto st = fs::symlink_status(part, ec);
    // The table is held here, so no PACK of it runs elsewhere; a copy still
    // held is another handle's all the same.
    if (ec || !fs::is_regular_file(st)) os = fs::exists(st) ? long(OS_ACCESS_DENIED) : 0L;
    else if (held_by_a_handle(part)) os = OS_SHARING_VIOLATION;
    else if (const int e = remove_file(part); e != 0 && e != ENOENT) os = os_code_from_errno(e);
    if (os_code) *os_code = os;
    return os == 0;
}

bool DbfTable::pack() {
    if (!is_open()) return false;
    if (shared_ || read_only_) { raise(EG_SHARED, 0, "DBPACK", "PACK verlangt exklusiven Zugriff"); return false; }
    // Records still held in memory reach the file first; where they cannot, the table stays as it is.
    if (!commit()) return false;
    d_->win_count = 0;
    // The records kept are written to a new file beside the table, every write
    // checked; only the complete file takes the table's place, so a failed
    // write (a full disk) leaves the table as it was.
    fs::path part = path_;
    part += ".KV$";
    const std::string unchanged = "Die Tabelle konnte nicht gepackt werden; sie ist unverändert"_cp;
    OsFile out;
    bool retired = false;
    auto failed = [&](long oscode) {
        out.close();
        std::error_code ec;
        fs::remove(part, ec);   // one left is a leftover the next PACK removes
        raise(EG_WRITE, oscode, "DBPACK", unchanged);
        if (retired) rebuild_orders("DBPACK", "Die Tabelle ist unverändert"_cp);
        return false;
    };
    if (long os = 0; !remove_leftovers(&os)) {
        // The copy is named, not the table: it is what stands in the way.
        raise_about(part, EG_WRITE, os, "DBPACK",
                    utf8_to_cp1252(part.filename().string()) +
                        (os == OS_SHARING_VIOLATION ? " ist von einem anderen Benutzer geöffnet"_cp
                                                    : " kann nicht gelöscht werden"_cp) +
                        " (die Kopie eines abgebrochenen Packens). " + unchanged);
        return false;
    }
    if (!out.create(part)) return failed(out.last_error());
    // Without the table's access the group could be shut out of the packed table.
    if (!out.share_like(path_)) return failed(out.last_error());
    // Held exclusively from the start: a copy being written is no leftover, and nobody opens it.
    if (!out.lock(lockpos::open_mode, 1, true)) return failed(OS_SHARING_VIOLATION);
    std::string head(static_cast<std::size_t>(header_len_), '\0');
    if (!d_->dbf.read_at(0, head.data(), head.size())) return failed(d_->dbf.last_error());
    uint32_t kept = 0;
    std::string rec(static_cast<std::size_t>(record_len_), ' ');
    for (uint32_t n = 1; n <= count_; ++n) {
        const uint64_t off = uint64_t(header_len_) + uint64_t(n - 1) * record_len_;
        if (!d_->dbf.read_at(off, rec.data(), rec.size())) return failed(d_->dbf.last_error());
        if (rec[0] == '*') continue;
        if (!out.write_at(uint64_t(header_len_) + uint64_t(kept) * record_len_, rec.data(), rec.size()))
            return failed(out.last_error());
        ++kept;
    }
    const Date today = Date::today();
    head[1] = static_cast<char>(today.year() - 1900);
    head[2] = static_cast<char>(today.month());
    head[3] = static_cast<char>(today.day());
    put_le32(reinterpret_cast<unsigned char*>(head.data()) + 4, kept);
    const char eofm = 0x1A;
    if (!out.write_at(0, head.data(), head.size()) ||
        !out.write_at(uint64_t(header_len_) + uint64_t(kept) * record_len_, &eofm, 1) || !out.sync())
        return failed(out.last_error());
    // The index goes before the packed file takes the table's place: cut off
    // in between, the table has none (built at the next opening) rather than
    // one whose keys name the records of the old table.
    retired = true;
    if (!retire_orders("DBPACK", unchanged)) {
        out.close();
        std::error_code ec;
        fs::remove(part, ec);
        rebuild_orders("DBPACK", "Die Tabelle ist unverändert"_cp);
        return false;
    }
    long os = 0;
    const Placed placed = move_into_place(part, path_, true, os);
    if (placed == Placed::OldKept) return failed(os);
    // The packed file has the table's name from here on, also when its
    // folder could not be written: the table works on it.
    d_->dbf = std::move(out);   // the old file goes with its handle
    count_ = kept;
    header_dirty_ = false;
    bool ok = rebuild_orders("DBPACK", "Die Tabelle ist gepackt");
    go_top();
    if (placed == Placed::Done) {
        // The old table, under the name the new one had.
        if (const int e = remove_file(part); e != 0 && e != ENOENT) {
            raise(EG_WRITE, os_code_from_errno(e), "DBPACK",
                  "Die Tabelle ist gepackt, aber die alte Tabelle kann nicht gelöscht werden; sie liegt unter "_cp +
                      utf8_to_cp1252(part.string()));
            return false;
        }
    }
    if (placed != Placed::Done) {
        // Nothing is removed: the box says where each file is.
        std::string where = "Die Tabelle ist gepackt, aber ihr Ordner konnte nicht auf die Platte geschrieben werden. "
                            "Die gepackte Tabelle ist " + utf8_to_cp1252(path_.string());
        if (placed == Placed::Swapped)
            where += ", die alte Tabelle liegt unter " + utf8_to_cp1252(part.string());
        raise(EG_WRITE, os, "DBPACK", where + ".");
        return false;
    }
    return ok;
}

bool DbfTable::zap() {
    if (!is_open()) return false;
    if (shared_ || read_only_) { raise(EG_SHARED, 0, "DBZAP", "ZAP verlangt exklusiven Zugriff"); return false; }
    dirty_ = false;
    d_->tail.clear();
    d_->win_count = 0;
    unsigned char head[7];
    if (!d_->dbf.read_at(1, head, sizeof head)) {
        raise(EG_READ, d_->dbf.last_error(), "DBZAP", "Der Kopf der Tabelle kann nicht gelesen werden");
        return false;
    }
    const std::string unchanged = "Die Tabelle konnte nicht geleert werden; sie ist unverändert"_cp;
    remove_leftovers();
    // The index goes before the table is emptied (see PACK).
    if (!retire_orders("DBZAP", unchanged)) {
        rebuild_orders("DBZAP", "Die Tabelle ist unverändert"_cp);
        return false;
    }
    // The count first: a table whose header says 0 holds no record for any
    // reader, whatever is left behind it; a failure before the cut leaves
    // the table as it was.
    const uint32_t count_before = count_;
    count_ = 0;
    if (!write_header_count()) {
        const long cause = d_->dbf.last_error();
        count_ = count_before;
        header_dirty_ = false;
        raise(EG_WRITE, cause, "DBZAP", unchanged);
        rebuild_orders("DBZAP", "Die Tabelle ist unverändert"_cp);
        return false;
    }
    const uint64_t end = static_cast<uint64_t>(header_len_);
    const char eofm = 0x1A;
    if (!d_->dbf.truncate(end + (count_before ? 1 : 0))) {
        const long cause = d_->dbf.last_error();
        const bool as_before = d_->dbf.write_at(1, head, sizeof head);
        if (as_before) count_ = count_before;
        d_->win_count = 0;
        raise(EG_WRITE, cause, "DBZAP", as_before ? unchanged : std::string("Die Tabelle konnte nicht geleert werden"));
        rebuild_orders("DBZAP", as_before ? "Die Tabelle ist unverändert"_cp : std::string("Die Tabelle ist geleert"));
        return false;
    }
    bool ok = true;
    // The end mark over the first record's first byte, or past an empty
    // table's header. A failed write ends the ZAP there: the memo file keeps
    // its texts, which no record points at any longer.
    if (!d_->dbf.write_at(end, &eofm, 1)) {
        raise(EG_WRITE, d_->dbf.last_error(), "DBZAP",
              "Die Tabelle ist geleert, aber ihre Endemarke kann nicht geschrieben werden; die Memodatei ist nicht geleert");
        ok = false;
    } else if (d_->memo.is_open() && !d_->memo.reset()) {
        raise_about(d_->memo_path, EG_WRITE, d_->memo.file().last_error(), "DBZAP",
                    "Die Tabelle ist geleert, aber ihre Memodatei kann nicht geleert werden");
        ok = false;
    }
    // The indexes follow the empty table all the same: keys of records no longer there would be found.
    ok = rebuild_orders("DBZAP", "Die Tabelle ist geleert") && ok;
    go_top();
    return ok;
}

bool DbfTable::retire_orders(const char* op, const std::string& refused) {
    return ask_observers(op, refused + ": ", &RecordObserver::table_changing);
}

bool DbfTable::rebuild_orders(const char* op, const std::string& done) {
    // The table's change stands, its index does not (it is built anew when next opened).
    rebuilding_ = true;
    const bool ok = ask_observers(op, done + ", aber ihr Index kann nicht neu aufgebaut werden: ", &RecordObserver::table_rebuilt);
    rebuilding_ = false;
    return ok;
}

bool DbfTable::ask_observers(const char* op, const std::string& said, bool (RecordObserver::*ask)()) {
    ErrorPtr first;
    bool ok = true;
    {
        const ErrorHandler outer = error_handler();
        struct Restore {
            ErrorHandler h;
            ~Restore() { set_error_handler(std::move(h)); }
        } restore{outer};
        set_error_handler([&first](const ErrorPtr& e) -> Usual {
            if (!first) first = e;
            return Usual(false);
        });
        for (auto* o : observers_) ok = (o->*ask)() && ok;
    }
    if (!first) return ok;
    first->DESCRIPTION = said + first->DESCRIPTION;
    first->OPERATION = op;
    last_error_ = first;
    raise_wants_retry(first);
    return false;
}

bool DbfTable::copy_structure(const fs::path& target) const {
    return create(target, fields_, driver_);
}

bool DbfTable::field_blank(int i) const {
    if (i < 0 || i >= field_count()) return false;
    return raw_field(buf_, i).find_first_not_of(' ') == std::string_view::npos;
}

std::optional<std::string> carried_bytes(const FieldDef& to, bool to_oem, const FieldDef& from, bool from_oem,
                                         std::string_view stored) {
    if (to.type == 'M' || from.type == 'M' || stored.size() != static_cast<std::size_t>(from.width)) return std::nullopt;
    if (stored.find_first_not_of(' ') == std::string_view::npos) return std::string(static_cast<std::size_t>(to.width), ' ');
    if (to.type != from.type || to.width != from.width) return std::nullopt;
    if ((to.type == 'N' || to.type == 'F') && to.decimals != from.decimals) return std::nullopt;
    if (to.type == 'C' && to_oem != from_oem) return std::nullopt;
    return std::string(stored);
}

long DbfTable::append_from(DbfTable& src) {
    if (!is_open() || !src.is_open()) return -1;
    std::vector<std::pair<int, int>> map; // (our field, source field)
    for (int i = 0; i < field_count(); ++i) {
        int j = src.field_index(fields_[static_cast<std::size_t>(i)].name);
        if (j >= 0) map.emplace_back(i, j);
    }
    long appended = 0;
    ControllingOrder* saved = src.order_;
    src.order_ = nullptr;
    for (src.go_top(); !src.eof(); src.skip(1)) {
        if (!append()) break;
        for (auto [i, j] : map) {
            const FieldDef& to = fields_[static_cast<std::size_t>(i)];
            const FieldDef& from = src.fields_[static_cast<std::size_t>(j)];
            // A blank stays blank, a field of the same kind keeps its bytes.
            if (auto bytes = carried_bytes(to, oem_, from, src.oem_, src.raw_field(src.buf_, j))) {
                put_stored(i, *bytes);
                continue;
            }
            Usual v = src.get(j);
            if (to.type == 'C' && v.is_date()) v = Usual(DTOS(v.date()));
            else if ((to.type == 'C' || to.type == 'M') && !v.is_string()) continue;
            else if (to.type == 'N' && !v.is_number()) continue;
            else if (to.type == 'D' && !v.is_date()) {
                if (!v.is_string()) continue;
                v = Usual(STOD(v.str()));
            } else if (to.type == 'L' && !v.is_logic()) continue;
            put(i, v);
        }
        flush_record();
        unlock_record(recno_);
        ++appended;
    }
    src.order_ = saved;
    commit();
    return appended;
}

void DbfTable::add_observer(RecordObserver* o) {
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}
void DbfTable::remove_observer(RecordObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

// ---------------------------------------------------------------- files in use

bool file_in_use(const fs::path& p) {
    OsFile f;
    return !f.hold_alone(p) && f.last_error() == OS_SHARING_VIOLATION;
}

bool delete_file(const fs::path& p, long* os_code) {
    // Needs no more than the folder gives: a file the user may only read is held to read.
    OsFile f;
    if (!f.hold_alone(p)) {
        if (os_code) *os_code = f.last_error();
        return false;
    }
    const int e = remove_held_file(f, p); // still holding it, so no engine handle can open it meanwhile
    if (e != 0 && os_code) *os_code = os_code_from_errno(e);
    return e == 0;
}

namespace {

// Both files of a move held alone (OsFile::hold_alone), so that no handle of
// the engine opens either meanwhile: 0, or the os code of a file open
// elsewhere or not there.
long hold_for_move(OsFile& a, OsFile& b, const fs::path& from, const fs::path& to, bool& old_there) {
    // A file the user may only read moves all the same where its folder lets it.
    if (!a.hold_alone(from)) return a.last_error();
    std::error_code ec;
    old_there = fs::exists(to, ec);
    if (!old_there) return 0;
    return b.hold_alone(to) ? 0L : b.last_error();
}

} // namespace

Placed replace_file(const fs::path& from, const fs::path& to, long* os_code) {
    long os = 0;
    OsFile a, b;
    bool old_there = false;
    Placed placed = Placed::OldKept;
    if ((os = hold_for_move(a, b, from, to, old_there)) == 0) {
        // The data first: a file whose data may not be on the disk never takes the old one's place.
        if (!a.sync()) os = a.last_error();
        else placed = move_into_place(from, to, old_there, os);
    }
    if (os_code) *os_code = os;
    return placed;
}

Placed put_back_file(const fs::path& from, const fs::path& to, long* os_code) {
    long os = 0;
    const auto refused = [&](long code) {
        if (os_code) *os_code = code;
        return Placed::OldKept;
    };
    OsFile a, b;
    bool old_there = false;
    if ((os = hold_for_move(a, b, from, to, old_there)) != 0) return refused(os);
    if (!a.sync()) return refused(a.last_error());
    if (const int e = rename_file(from, to)) return refused(os_code_from_errno(e));
    const fs::path from_dir = from.parent_path(), to_dir = to.parent_path();
    if (sync_folder(to_dir, &os) && (from_dir == to_dir || sync_folder(from_dir, &os))) return Placed::Done;
    if (os_code) *os_code = os;
    return Placed::NewOnly;
}

} // namespace kv::xbase
