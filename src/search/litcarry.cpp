/*
 * Brings the addresses and literature entries that find records refer to from a source file set
 * into a target set, renumbering where the target uses a number for another entry.
 * companion_pass() drives it: it calls carry_address() for the records it walks and
 * settle_literature() for a marked LIT, which in turn feeds the master list. The steps work
 * through the servers' current records: a successful SEEK on the source selects what is copied
 * next, so nothing may move it in between.
 */
#include "search/litcarry.h"

#include <algorithm>

#include "core/dlgfeedback.h"
#include "core/strfuncs.h"
#include "data/mydbserver.h"
#include "data/tables/dbadressdbf.h"
#include "search/litabgleich.h"

namespace kv {

namespace {

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string::npos; }

std::string text_field(DBSERVER& s, const char* name) {
    const Usual v = s.FIELDGET(Usual(name));
    return v.is_string() ? v.str() : std::string();
}

} // namespace

bool append_copy_by_position(DBSERVER& from, DBSERVER& to, long last, bool commit) {
    if (!to.APPEND()) return false;
    // A blank number reads 0; the copy keeps it blank.
    copy_fields(from, to, 1, last);
    // With commit false, true only means the record was appended and filled; storing it is left to
    // the caller.
    return !commit || to.COMMIT();
}

bool carry_address(const std::string& code, DBSERVER& target, DBSERVER& source) {
    if (blank(code)) return false;
    if (target.SEEK(Usual(code))) return false;
    if (!source.SEEK(Usual(code))) return false;
    return append_copy_by_position(source, target, source.FCOUNT());
}

bool add_to_master_list(DBSERVER& source, DBSERVER& master) {
    const std::string key = text_field(source, "AUTOR") + text_field(source, "TITEL").substr(0, 150);
    const Array values = GETALLFIELDS(source);
    if (master.SEEK(Usual(key))) {
        const Array held = GETALLFIELDS(master);
        // Compare fields 2 onwards only: the master list keeps no number.
        const Array a(held.begin() + std::min<std::size_t>(1, held.size()), held.end());
        const Array b(values.begin() + std::min<std::size_t>(1, values.size()), values.end());
        // DATENARRAYABGLEICH returns true for a difference, so only an equal entry stops here; a
        // different one under the same key is added beside it.
        if (!DATENARRAYABGLEICH(a, b)) return false;
    }
    if (!master.APPEND()) return false;
    copy_fields(source, master, 2);
    return master.COMMIT();
}

std::string settle_literature(const std::string& lit, DBSERVER& target, const std::string& target_file,
                              DBSERVER& source, DBSERVER* master) {
    if (target.SEEK(Usual(lit))) {
        if (!source.SEEK(Usual(lit))) return lit;
        const Array source_values = GETALLFIELDS(source);
        if (!DATENARRAYABGLEICH(GETALLFIELDS(target), source_values)) return lit;
        std::string result;
        // Say lit 12 is taken by another entry: an equal entry under 7 makes the result 7,
        // right-aligned; with none, the copy gets the lowest free number.
        if (const long n = LITSATZABGLEICH(source_values, target_file); n != 0) {
            result = literature_number_text(n);
        } else {
            result = NEUELITREF(target_file);
            // The copy is committed before anything else reads the table.
            if (!target.APPEND()) return lit;
            copy_fields(source, target, 2);
            target.FIELDPUT(Usual(1L), Usual(result));
            if (!target.COMMIT()) return lit;
        }
        if (master) add_to_master_list(source, *master);
        return result;
    }
    // The master list is fed only after the copy succeeded, with the source still on the record
    // just copied.
    if (source.SEEK(Usual(lit)) && append_copy_by_position(source, target, source.FCOUNT()) && master)
        add_to_master_list(source, *master);
    return lit;
}

std::shared_ptr<DBSERVER> open_master_list() {
    auto m = std::make_shared<DBHAUPTLITDBF>();
    if (!m->INIT() || !m->USED()) return nullptr;
    if (!m->SETORDER(Usual("VOLL"))) {
        m->INDEXSERVER();
        // INDEXSERVER had to supply the order; if it is still absent, the list is closed and given
        // up.
        if (!m->SETORDER(Usual("VOLL"))) {
            m->CLOSE();
            return nullptr;
        }
    }
    return m;
}

void companion_pass(CompanionPass& p) {
    if (!p.finds || !p.result_addresses || !p.result_literature || !p.source_addresses || !p.source_literature) return;
    DBSERVER& finds = *p.finds;
    long bar = 0;
    if (p.feedback) {
        p.feedback->UPDATETEXT("Adressreferenzen werden erstellt!");
        p.feedback->COUNT(10.0 * static_cast<double>(finds.LASTREC()));
        p.feedback->SHOW();
    }
    if (!p.master) p.master = open_master_list();
    // A null master makes settle_literature() skip the master list, so the pass also runs when the
    // list cannot be opened.
    DBSERVER* master = p.master && p.master->USED() ? p.master.get() : nullptr;

    for (finds.GOTOP(); !finds.EOF_(); finds.SKIP(1)) {
        if (p.failed && p.failed()) return;
        carry_address(text_field(finds, "BEOBACHT"), *p.result_addresses, *p.source_addresses);

        const std::string marked = text_field(finds, "LIT");
        if (!blank(marked) && marked.find('_') != std::string::npos) {
            // "____12" becomes 12 with four leading blanks. The unmarked text is written even if
            // the number stays, so a later pass skips the record.
            const std::string lit = CHRSWAP(marked, "_", " ");
            finds.FIELDPUT(Usual("LIT"), Usual(lit));
            const std::string settled = settle_literature(lit, *p.result_literature, p.result_literature_file,
                                                          *p.source_literature, master);
            if (settled != lit) finds.FIELDPUT(Usual("LIT"), Usual(settled));
            finds.COMMIT();
        }
        ++bar;
        if (p.feedback) p.feedback->UPDATEBAR(static_cast<double>(bar));
    }
}

} // namespace kv
