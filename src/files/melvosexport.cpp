// A file set written out as a predecessor find table.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <system_error>

#include "core/commanderrors.h"
#include "data/tables/dbadressdbf.h"
#include "files/basestruct.h"
#include "files/melvosformat.h"
#include "data/stagedfiles.h"
#include "files/tableguards.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The date the first ten characters of a find record's date text name
// (dd.mm.yyyy); a range gives its first date, anything else the empty date.
Date leading_date(const std::string& text) {
    if (text.size() < 10) return Date();
    const std::string t = text.substr(0, 10);
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool dot = i == 2 || i == 5;
        if (dot ? t[i] != '.' : (t[i] < '0' || t[i] > '9')) return Date();
    }
    return CTOD(t);
}

// Whole metres to units of ten metres, half up.
double tens(double metres) { return std::floor(metres / 10.0 + 0.5); }

// The observer's "surname, first name" of the master address table, or "" for an unknown code.
// The table is read through in record order: the names do not hang on its
// index, which a failed write may have left unusable.
class ObserverNames {
public:
    explicit ObserverNames(const MelvosIo& io) {
        auto server = std::make_shared<DBHAUPTADRDBF>();
        if (!server->INIT()) return;
        if (io.setup_index) io.setup_index(server);
        server->SETORDER(Usual(0L));
        const Usual code(Symbol("NAMECODE")), surname(Symbol("NNAME")), first(Symbol("VORNAME"));
        for (server->GOTOP(); !server->EOF_(); server->SKIP(1)) {
            if (server->DELETED()) continue;
            // The first record of a code, as a seek in its order finds it.
            names_.emplace(RTRIM(server->FIELDGET(code).str()),
                           RTRIM(server->FIELDGET(surname).str()) + ", " + RTRIM(server->FIELDGET(first).str()));
        }
        server->CLOSE();
    }

    std::string name_of(const std::string& code) const {
        // A blank code names nobody, whatever the master list holds under it.
        if (ALLTRIM(code).empty()) return {};
        const auto at = names_.find(RTRIM(code));
        return at == names_.end() ? std::string() : at->second;
    }

private:
    std::map<std::string, std::string> names_;
};

// The memo file an NTX table of the layout gets: a DBT file when it has a memo field.
xbase::MemoKind ntx_memo(const xbase::Layout& layout) {
    for (const auto& f : layout)
        if (f.type == 'M') return xbase::MemoKind::Dbt;
    return xbase::MemoKind::None;
}

} // namespace

const std::string kNothingMade = "Der Vorgang wurde abgebrochen. Es wurde keine Datei angelegt.";

bool export_melvos(const fs::path& data_dir, const std::string& source, const std::string& target,
                   const MelvosIo& io) {
    (void)data_dir;
    const fs::path target_dbf = resolve_path(target);
    const fs::path folder = target_dbf.parent_path();
    const std::string base = path_stem(target);
    const bool birds = !base.empty() && upper_char(base[0]) == 'V';
    fs::path target_dbt = target_dbf;
    target_dbt.replace_extension(".DBT");
    target_dbt = resolve_native(target_dbt);
    const fs::path nest = resolve_native(folder / fs::path(cp1252_to_utf8(base.substr(0, 6) + "Z1.DBF")));
    // A cut-off command on these files is put right first (an export cut
    // off leaves no target that refuses the next), and a set another command
    // is replacing is not read.
    const bool settled = replacements_settled(
        {folder, resolve_path(source).parent_path()},
        [&](const std::string& text, bool put_right) {
            if (io.box) io.box("Dateiexport", text, MB_OK | (put_right ? MB_ICONEXCLAMATION : MB_ICONSTOP));
        },
        {set_of(target_dbf), set_of(resolve_path(source))});
    if (!settled) return false;
    // The set is held from before its first read to the end, so that no command replaces it meanwhile.
    SetHold held(resolve_path(source));
    if (!held.take()) {
        if (io.box) io.box("Dateiexport", held.failure_text(), MB_OK | MB_ICONSTOP);
        return false;
    }
    // Only a find table has the fields written out; another table would give blank records.
    if (const std::string why = export_refusal(resolve_path(source)); !why.empty()) {
        if (io.box) io.box("Dateiexport", why + "\r\nEs wurde keine Datei angelegt.", MB_OK | MB_ICONSTOP);
        return false;
    }
    // Nothing of another table is replaced: neither the target, nor its memo, nor a nest-card table beside it.
    if (present(target_dbf) || present(target_dbt) || (birds && present(nest))) {
        if (io.box)
            io.box("Dateiexport",
                   "Zieldatei schon vorhanden!\r\nWählen Sie einen anderen Dateinamen oder ändern Sie das Zielverzeichnis!"_cp,
                   MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // The master address table keeps its own code page: opened before the switch goes off.
    ObserverNames observers(io);
    DeletedHidden hidden;
    AnsiOff ansi;
    const xbase::Layout finds_layout = layout_from_array(*GETBASESTRUCT("MELVOS").array());
    const xbase::Layout cards_layout = layout_from_array(*GETBASESTRUCT("NESTKARTE").array());
    // Made under their work names and placed together under the journal: a
    // failure leaves no table behind, a cut-off export goes at the next settling.
    std::vector<StagedFiles::Copy> made = {{{}, target_dbf, true}};
    const auto memo_of = [](const fs::path& table, xbase::MemoKind kind) {
        return resolve_native(xbase::memo_path_for(table, kind));
    };
    if (ntx_memo(finds_layout) != xbase::MemoKind::None)
        made.push_back({{}, memo_of(target_dbf, ntx_memo(finds_layout)), true});
    if (birds) {
        made.push_back({{}, nest, true});
        if (ntx_memo(cards_layout) != xbase::MemoKind::None) made.push_back({{}, memo_of(nest, ntx_memo(cards_layout)), true});
    }
    StagedFiles staged(std::move(made), {});
    const auto refused = [&] {
        if (io.box) io.box("Dateiexport", staged.failure_text(), MB_OK | MB_ICONSTOP);
        return false;
    };
    if (!staged.stage()) return refused();
    // A table that cannot be made or written: its box names the file and the cause.
    QuietErrors quiet;
    const auto failed = [&] {
        if (io.box)
            io.box("Dateiexport",
                   quiet.first() ? command_error_text(*quiet.first(), false, kNothingMade)
                                 : "Die Datei " + target + " konnte nicht geschrieben werden.\r\n" + kNothingMade,
                   MB_OK | MB_ICONSTOP);
        return false;
    };
    if (!xbase::DbfTable::create(staged.work_name(target_dbf), finds_layout, "DBFNTX")) return failed();
    if (birds && !xbase::DbfTable::create(staged.work_name(nest), cards_layout, "DBFNTX")) return failed();

    xbase::DbfTable s, t;
    xbase::OpenOptions so, to;
    to.shared = false;
    to.driver = "DBFNTX";
    if (!s.open(resolve_path(source), so) || !t.open(staged.work_name(target_dbf), to)) return failed();
    auto sf = [&](const char* name) { return s.field_index(name); };
    const int s_art = sf("ART"), s_code = sf("ARTCODE"), s_datum = sf("DATUM"), s_zeit = sf("UHRZEIT"),
              s_schu = sf("SCHU_GEB"), s_ort = sf("ORTSNAME"), s_lokal = sf("ORTLOKAL"), s_rl = sf("RL_KAT"),
              s_r = sf("GK_R"), s_h = sf("GK_H"), s_q = sf("QUADR"), s_tol = sf("TOLERANZ"), s_anz = sf("ANZAHL"),
              s_m = sf("MAENNL"), s_w = sf("WEIBL"), s_ad = sf("ADULT"), s_im = sf("IMMAT"), s_spez = sf("ANZSPEZ"),
              s_verh = sf("VERH"), s_bio = sf("BIOTOP"), s_komm = sf("KOMMENT"), s_beob = sf("BEOBACHT"),
              s_hoehe = sf("HOEHE"), s_nach = sf("NACHWEIS"), s_quel = sf("QUELLE");
    auto text = [&](int f) { return f >= 0 ? s.get(f).str() : std::string(); };
    auto number = [&](int f) { return f >= 0 ? s.get(f).num() : 0.0; };
    // A number left blank (a count not taken) stays blank in the appended record.
    auto put_number = [&](int target, int f, double v) { return (f >= 0 && s.field_blank(f)) || t.put(target, Usual(v)); };
    if (io.progress_start)
        io.progress_start("Datei exportieren nach MELVOSWT", "Datei wird konvertiert!", 10L * s.record_count());
    long count = 0;
    bool ok = true;
    for (s.go_top(); ok && !s.eof(); s.skip(1)) {
        // The target's fields by position, in the predecessor's order.
        ok = t.append() && t.put(0, Usual(text(s_art))) && t.put(1, Usual(text(s_code))) &&
             t.put(2, Usual(leading_date(text(s_datum)))) && t.put(3, Usual(text(s_zeit))) &&
             t.put(4, Usual(text(s_schu))) && t.put(5, Usual(text(s_ort))) && t.put(6, Usual(text(s_lokal))) &&
             t.put(7, Usual(text(s_rl))) && put_number(8, s_r, tens(number(s_r))) && put_number(9, s_h, tens(number(s_h))) &&
             t.put(10, Usual(text(s_q))) && t.put(11, Usual(text(s_tol))) && put_number(12, s_anz, number(s_anz)) &&
             put_number(13, s_m, number(s_m)) && put_number(14, s_w, number(s_w)) &&
             put_number(15, s_ad, std::min(number(s_ad), 99.0)) && put_number(16, s_im, std::min(number(s_im), 99.0)) &&
             t.put(17, Usual(text(s_spez))) && t.put(18, Usual(text(s_verh))) && t.put(19, Usual(text(s_bio)));
        const std::string comment = text(s_komm);
        if (ok && !comment.empty()) ok = t.put(20, Usual(comment));
        ok = ok && t.put(21, Usual(observers.name_of(text(s_beob)))) && put_number(22, s_hoehe, number(s_hoehe)) &&
             t.put(23, Usual(text(s_nach))) && t.put(24, Usual(text(s_quel))) && t.put(25, Usual("2")) &&
             t.flush_record();
        if (io.progress_step) io.progress_step(++count);
    }
    ok = ok && t.commit();
    t.close();
    s.close();
    if (io.progress_end) io.progress_end();
    if (!ok) return failed();
    if (!staged.place()) return refused();
    // The tables are made; a journal that stayed is said, and the end is no clean one.
    const std::string left = staged.leftover_text({}, "Die Datei ist exportiert.");
    if (left.empty()) return true;
    if (io.box) io.box("Dateiexport", left, MB_OK | MB_ICONSTOP);
    return false;
}

} // namespace kv
