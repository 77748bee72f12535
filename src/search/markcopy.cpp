#include "search/markcopy.h"

#include <algorithm>

#include "data/dbkomplex.h"
#include "data/dbnest.h"
#include "data/fileset.h"
#include "data/setfiles.h"
#include "data/stagedfiles.h"
#include "data/tables/dbadressdbf.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbfilespec.h"
#include "platform/xbase/dbftable.h"
#include "search/litcarry.h"
#include "search/searchrun.h"

namespace kv {

namespace {

constexpr unsigned kIconStop = 16, kIconExclamation = 48, kYesNoQuestion = 4 | 32;
constexpr unsigned kIdYes = 6, kIdNo = 7;

std::string text_of(const Usual& v) { return v.is_string() ? v.str() : std::string(); }

// The field rows {name, type, width, decimals} of a table on disk; empty when
// it cannot be read (the caller's error block sees nothing of it).
Array table_layout(const std::string& path) {
    const ErrorHandler saved = error_handler();
    set_error_handler([](const ErrorPtr&) { return Usual(false); });
    Array rows;
    try {
        DBFILESPEC spec(path, "DBFCDX");
        if (spec.VALID()) rows = spec.DBSTRUCT();
    } catch (...) {
        rows.clear();
    }
    set_error_handler(saved);
    return rows;
}

bool same_layout(const Array& a, const Array& b) {
    if (a.empty() || a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const ArrayPtr& x = a[i].array();
        const ArrayPtr& y = b[i].array();
        if (!x || !y || x->size() < 4 || y->size() < 4) return false;
        const auto name = [](const Usual& v) { return UPPER(v.is_symbol() ? v.symbol().name() : text_of(v)); };
        if (name((*x)[0]) != name((*y)[0]) || text_of((*x)[1]) != text_of((*y)[1]) ||
            (*x)[2].integer() != (*y)[2].integer() || (*x)[3].integer() != (*y)[3].integer())
            return false;
    }
    return true;
}

// Closes what the copy opened and removes the index files on every way
// out, also when an engine error breaks out half way.
struct CopyTables {
    SourceTables& source;
    TargetTables target;
    std::shared_ptr<DBSERVER> master;
    const std::string& data_dir;
    const TargetNames& names;
    bool birds;
    bool opened = false;
    // The target's tables written to their files; FALSE when one could not be.
    bool close_target() {
        bool ok = true;
        for (auto* s : {target.finds.get(), target.nest.get(), target.addresses.get(), target.literature.get()})
            if (s && s->USED()) ok = s->CLOSE() && ok;
        if (master) master->CLOSE();
        return ok;
    }
    ~CopyTables() {
        close_target();
        source.close();
        if (opened) erase_work_index_files(data_dir, names, birds);
    }
};

// Copying by position into a table of another layout would scramble its
// fields: the refusal text for a target table of another layout, "" when all fit.
std::string layout_refusal(const TargetNames& names, SourceTables& sources, bool birds, CopyRunIo& io) {
    const auto fits = [&](const std::string& path, DBSERVER& like, bool find_table) {
        if (!file_exists(path)) return true;
        if (find_table && io.check_structure) return io.check_structure(path, "KORVAN_KVL") > 0;
        return same_layout(table_layout(path), like.DBSTRUCT());
    };
    const std::pair<const std::string*, DBSERVER*> tables[] = {{&names.find, sources.finds.get()},
                                                               {&names.nest, birds ? sources.nest.get() : nullptr},
                                                               {&names.addresses, sources.addresses.get()},
                                                               {&names.literature, sources.literature.get()}};
    for (const auto& [path, like] : tables)
        if (like && !fits(*path, *like, path == &names.find))
            return "Zieldatei " + path_stem(*path) + " hat nicht das Format der Quelldatei!";
    return {};
}

// A bird target with one of its find and nest-card tables alone is not
// completed: the refusal text, "" when the target is whole or new.
std::string missing_target_refusal(const TargetNames& names, bool birds) {
    if (birds && file_exists(names.find) != file_exists(names.nest))
        return "Zieldatei " + path_stem(names.find) + " oder \r\n" + path_stem(names.nest) + " nicht vorhanden!";
    return {};
}

// Opens the target's tables (under their work names); the card number the
// copied cards continue from.
long open_target(CopyTables& t, bool append) {
    const TargetNames& names = t.names;
    long last_reference = 0;
    AnsiSwitchOff ansi_off;
    // The order REFNR of the observers' pass comes from this table, not a stale file.
    erase_stale_index_files(t.data_dir, names, t.birds);
    auto finds = std::make_shared<DBKOMPLEX>();
    finds->INIT(Usual(names.find), Usual(true), Usual(false), Usual("DBFCDX"));
    t.target.finds = finds;
    if (t.birds) t.target.nest = std::make_shared<DBSERVER>(Usual(names.nest), Usual(true), Usual(false), Usual("DBFCDX"));
    // Cards above the highest find reference must not be numbered twice.
    if (append && t.birds && t.target.nest->USED())
        last_reference = std::max(finds->LASTCOUNT(), highest_refnr(*t.target.nest));
    t.target.open_lists(names, t.data_dir);
    return last_reference;
}

// Copies the source's current record (and a bird's nest card, numbered on from
// last_reference) to the target; false when the find could not be appended.
bool copy_current(CopyTables& t, DBSERVER* master, long& last_reference) {
    DBSERVER& from = *t.source.finds;
    DBSERVER& to = *t.target.finds;
    long reference = 0;
    if (t.birds) {
        const Usual refnr = from.FIELDGET(Usual("REFNR"));
        if (refnr.num() > 0 && t.source.nest->SEEK(refnr) &&
            append_copy_by_position(*t.source.nest, *t.target.nest, t.source.nest->FCOUNT())) {
            ++last_reference;
            t.target.nest->FIELDPUT(Usual("REFNR"), Usual(last_reference));
            t.target.nest->COMMIT();
            reference = last_reference;
        }
    }
    if (!append_copy_by_position(from, to, from.FCOUNT())) return false;
    const std::string lit = text_of(to.FIELDGET(Usual("LIT")));
    if (!TRIM(lit).empty()) {
        const std::string settled =
            settle_literature(lit, *t.target.literature, t.names.literature, *t.source.literature, master);
        if (settled != lit) {
            to.FIELDPUT(Usual("LIT"), Usual(settled));
            to.COMMIT();
        }
    }
    // A find without a card keeps its reference as it was (a blank one blank).
    if (t.birds && (reference != 0 || from.FIELDGET(Usual("REFNR")).num() > 0)) {
        to.FIELDPUT(Usual("REFNR"), Usual(reference));
        to.COMMIT();
    }
    return true;
}

CopyRunResult copy_records(const std::string& group, const std::string& data_dir, const SearchRunSource& source,
                           const std::string& chosen, const std::vector<long>& marks, CopyRunIo& io) {
    CopyRunResult result;
    if (chosen.empty()) return result;
    const bool birds = group == "V";
    const ResultGroup g = result_group(group);
    const auto box = [&](const std::string& text, unsigned style) {
        return io.box ? io.box("Datensätze kopieren"_cp, text, style) : 0u;
    };

    SourceTables sources;
    if (!sources.open(source, birds)) {
        result.broken_off = true;
        return result;
    }
    const auto refuse = [&](const std::string& text) {
        box(text, kIconExclamation);
        sources.close();
        return result;
    };
    const std::string target_find = resolved_path(normalise_result_name(chosen, g.letter));
    if (const ResultNameCheck check = check_result_name(source.find_path, target_find, g.letter);
        check != ResultNameCheck::ok)
        return refuse(result_name_message(check, g.letter));
    const TargetNames names(target_find);
    // A replacement of the target cut off earlier is put right first: what
    // is there decides the question and the checks below.
    const bool settled = replacements_settled(
        {resolve_path(names.find).parent_path()},
        [&](const std::string& text, bool put_right) { box(text, put_right ? kIconExclamation : kIconStop); },
        {set_of(resolve_path(names.find))});
    if (!settled) {
        sources.close();
        result.broken_off = true;
        return result;
    }

    // Only No empties the target: the question closed unanswered (the
    // program ending under it) changes nothing.
    bool append = false;
    if (file_exists(names.find) && (!birds || file_exists(names.nest))) {
        const unsigned answer = box(append_question_text(), kYesNoQuestion);
        if (answer != kIdYes && answer != kIdNo) {
            sources.close();
            result.broken_off = true;
            return result;
        }
        append = answer == kIdYes;
    }
    if (const std::string refusal = layout_refusal(names, sources, birds, io); !refusal.empty()) return refuse(refusal);
    if (const std::string refusal = missing_target_refusal(names, birds); !refusal.empty()) return refuse(refusal);
    result.target_path = names.find;

    // The target is written under work names beside its place and takes its
    // place only when every record is in: a failure leaves it as it was. The
    // first failure (shown by the handler) stops the copy.
    FailureWatch watch;
    result.broken_off = true;
    if (!target_free(names, birds)) {
        sources.close();
        return result;
    }
    TargetPlan plan = plan_target(names, sources, birds, append, data_dir, true);
    StagedFiles staged(std::move(plan.copies), std::move(plan.dropped));
    if (!staged.stage()) {
        box(staged.failure_text(), kIconStop);
        sources.close();
        return result;
    }
    const TargetNames work = work_names(names, staged, birds);
    bool ok = true;
    {
        AnsiSwitchOff ansi_off;
        for (const auto& [table, like] : plan.made)
            ok = ok && like->COPYSTRUCTURE(Usual(program_path(staged.work_name(table))));
    }
    const auto failed = [&] {
        if (!watch.failed()) box("Die Datensätze konnten nicht kopiert werden.\r\nDie Zieldateien sind unverändert."_cp, kIconStop);
        result.copied = 0;
        return result;
    };
    {
        CopyTables t{sources, {}, nullptr, data_dir, work, birds};
        t.opened = true;
        if (!ok || watch.failed()) return failed();
        long last_reference = open_target(t, append);
        if (watch.failed() || !t.target.used(birds)) return failed();

        t.master = open_master_list();
        DBSERVER* master = t.master && t.master->USED() ? t.master.get() : nullptr;
        DBSERVER& from = *sources.finds;
        for (const long id : marks) {
            if (id <= 0 || !from.GOTO(id) || from.EOF_() || from.DELETED()) continue;
            if (!copy_current(t, master, last_reference) || watch.failed()) return failed();
            ++result.copied;
        }

        // The observers of the whole target, also of the records it held before.
        DBSERVER& to = *t.target.finds;
        for (to.GOTOP(); !to.EOF_() && !watch.failed(); to.SKIP(1))
            carry_address(text_of(to.FIELDGET(Usual("BEOBACHT"))), *t.target.addresses, *sources.addresses);
        if (!t.close_target() || watch.failed()) return failed();
    }
    if (!staged.place()) {
        box(staged.failure_text(), kIconStop);
        result.copied = 0;
        return result;
    }
    if (const std::string left = staged.leftover_text(); !left.empty()) box(left, kIconExclamation);
    result.written = true;
    result.broken_off = false;
    return result;
}

} // namespace

CopyRunResult copy_marked(const std::string& group, const std::string& data_dir, const SearchRunSource& source,
                          const std::string& chosen, const std::vector<long>& marks, CopyRunIo& io) {
    const CopyRunResult result = copy_records(group, data_dir, source, chosen, marks, io);
    // A copy that failed leaves the marks for the next try unasked.
    if (result.broken_off || !io.box) return result;
    if (io.box("Datensätze kopieren"_cp, "Datensatzmarkierungen aufheben?", kYesNoQuestion) == kIdYes && io.clear_marks)
        io.clear_marks();
    return result;
}

} // namespace kv
