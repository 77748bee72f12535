#include "search/searchrun.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "core/dlgfeedback.h"
#include "data/dbkomplex.h"
#include "data/dbmelvos.h"
#include "data/dbnest.h"
#include "data/stagedfiles.h"
#include "data/tables/dbadressdbf.h"
#include "platform/geodll/trans.h"
#include "platform/runtime/closehooks.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "search/datensuche.h"
#include "search/litcarry.h"
#include "search/targetset.h"

namespace kv {

namespace {

constexpr unsigned kIconStop = 16, kIconExclamation = 48, kIconInformation = 64, kYesNoQuestion = 4 | 32;
constexpr unsigned kIdYes = 6, kIdNo = 7;
const char* const kCaption = "Komplexe Suche";
const std::string kNotWritten = "Das Suchergebnis konnte nicht geschrieben werden.\r\nDie Zieldateien sind unverändert."_cp;

std::string text_of(const Usual& v) { return v.is_string() ? v.str() : std::string(); }

// The criteria the dialog has: every name answered, the text criteria at
// their prefill, the operators "*", everything else NIL (0, FALSE, empty).
class SearchCriteria : public Object {
public:
    const char* class_name() const override { return "SEARCHCRITERIA"; }
    std::map<std::string, Usual> values;
};

void register_search_criteria() {
    static bool done = false;
    if (done) return;
    done = true;
    define_class("SEARCHCRITERIA")
        .factory([](const Array&) {
            auto c = std::make_shared<SearchCriteria>();
            for (const TextCriterion& t : text_criteria()) c->values[t.field] = Usual(std::string(t.stars, '*'));
            for (const NumCriterion& n : number_criteria()) c->values[n.op] = Usual("*");
            c->values["NZAEHLER"] = Usual(0L);
            return c;
        })
        .on_missing([](Object& self, MemberKind kind, Symbol name, const Array& args) -> std::optional<Usual> {
            auto& c = static_cast<SearchCriteria&>(self);
            const std::string key = UPPER(name.name());
            if (kind == MemberKind::Assign) {
                c.values[key] = args.empty() ? Usual() : args[0];
                return c.values[key];
            }
            if (kind == MemberKind::Access) {
                auto it = c.values.find(key);
                return it == c.values.end() ? Usual() : it->second;
            }
            return std::nullopt;
        });
}

// Where the first wildcard stands: the index can only narrow by the part before it.
std::size_t first_wildcard(const std::string& value) { return value.find_first_of("*?"); }

// The character scope of a criterion without wildcards, or none.
std::optional<Usual> char_scope(const std::string& value, bool negated) {
    if (negated || first_wildcard(value) != std::string::npos) return std::nullopt;
    return Usual(value);
}

} // namespace

ResultGroup result_group(const std::string& group) {
    if (group == "V") return {"V", "V*AV.DBF", "Vögel"_cp};
    if (group == "F") return {"F", "F*AV.DBF", "Fische"};
    if (group == "S") return {"S", "S*AV.DBF", "Säugetiere"_cp};
    const std::string letter = group.empty() ? std::string("L") : group.substr(0, 1);
    return {letter, letter + "*AV.DBF", letter == "L" ? "Lurche" : std::string()};
}

std::string normalise_result_name(const std::string& path, const std::string& group) {
    std::string name = path_stem(path);
    if (name.size() < 8) {
        std::string core = name.size() > 3 ? name.substr(1, name.size() - 3) : std::string();
        core.resize(5, '_');
        name = group.substr(0, 1) + core + "AV";
    }
    return path_folder(path) + name + ".DBF";
}

ResultNameCheck check_result_name(const std::string& source_find, const std::string& result, const std::string& group) {
    const std::string name = path_stem(result);
    if (UPPER(path_stem(source_find)) == UPPER(name)) return ResultNameCheck::same_file;
    // A longer name's companions (first six characters + "AD", ...) would not form its set.
    if (name.size() != 8 || UPPER(name.substr(0, 1)) != group.substr(0, 1) || UPPER(name.substr(6, 2)) != "AV")
        return ResultNameCheck::bad_name;
    return ResultNameCheck::ok;
}

std::string result_name_message(ResultNameCheck check, const std::string& group) {
    if (check == ResultNameCheck::same_file) return "Suchergebnis kann nicht in die Quelldatei kopiert werden!";
    if (check != ResultNameCheck::bad_name) return {};
    const std::string letter = UPPER(group.substr(0, 1));
    return "Dateiname überprüfen!\r\nDer Name beginnt mit "_cp + letter + ", endet mit AV und hat höchstens "_cp
           "acht Zeichen, z. B. "_cp + letter + "FUND_AV.";
}

std::string DrivingOrder::describe() const {
    std::string s = "order " + (order.empty() ? std::string("natural") : order) + " scope ";
    if (window) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f,%.0f", low, high);
        return s + buf;
    }
    if (!scope) return s + "none";
    return s + "\"" + scope->str() + "\"";
}

DrivingOrder choose_driving_order(Object& criteria, bool window, const SearchCorners& corners) {
    DrivingOrder d;
    // A corner of 0 is no window: the record test sees none either.
    if (window && !corners.any_zero()) {
        d.order = "GK_R";
        d.window = true;
        d.low = std::min(corners.lo_r, corners.ru_r);
        d.high = std::max(corners.lo_r, corners.ru_r);
        return d;
    }
    const auto value = [&](const char* name) { return RTRIM(text_of(ivar_get(criteria, name))); };
    const auto negated = [&](const char* name) { return ivar_get(criteria, name).logic(); };
    if (const std::string art = value("ART"); art != "****") {
        d.order = "ART";
        d.scope = char_scope(art, negated("CHKART"));
        return d;
    }
    if (const std::string quadr = value("QUADR"); quadr != "*******") {
        d.order = "QUA_LOKAL";
        // The leading part before the first wildcard (grid squares as typed).
        if (!negated("CHKQUADR")) d.scope = Usual(quadr.substr(0, first_wildcard(quadr)));
        return d;
    }
    if (const std::string ort = value("ORTSNAME"); ort != std::string(35, '*')) {
        d.order = "ORTSNAME";
        d.scope = char_scope(ort, negated("CHKORTSNAME"));
        return d;
    }
    return d;
}

ObjectPtr make_search_criteria() {
    register_search_criteria();
    return create_instance("SEARCHCRITERIA");
}

namespace {

SearchCorners corners_of(Object& criteria) {
    return {ivar_get(criteria, "NLOGK_R").num(), ivar_get(criteria, "NLOGK_H").num(), ivar_get(criteria, "NRUGK_R").num(),
            ivar_get(criteria, "NRUGK_H").num()};
}

// The window's corners, converted in the criteria when none of them is 0.
SearchCorners window_corners(Object& criteria) {
    const SearchCorners corners = corners_of(criteria);
    if (corners.any_zero()) return corners;
    double r = 0, h = 0;
    trans(corners.ru_r, corners.ru_h, 2, 0, 0, &r, &h, 2, 0, 0, 0);
    ivar_put(criteria, "NRUGK_R", Usual(r));
    ivar_put(criteria, "NRUGK_H", Usual(h));
    trans(corners.lo_r, corners.lo_h, 2, 0, 0, &r, &h, 2, 0, 0, 0);
    ivar_put(criteria, "NLOGK_R", Usual(r));
    ivar_put(criteria, "NLOGK_H", Usual(h));
    // The corners as the dialog keeps them: whole metres.
    return corners_of(criteria);
}

// Sets the order that drives the walk on the source's finds and narrows it to
// its scope; count becomes the records in the scope.
DrivingOrder set_driving_order(DBSERVER& finds, Object& criteria, bool window, const SearchCorners& corners,
                               const std::string& data_dir, const std::string& find_path, long& count) {
    DrivingOrder order = choose_driving_order(criteria, window, corners);
    if (!order.order.empty()) {
        const std::string index = data_dir + "\\INDEX\\" + path_stem(find_path);
        if (!file_exists(index + ".CDX")) {
            // The set's servers build a missing index file when they open it.
            DBMELVOS set;
            if (set.INIT(Usual(path_file(find_path)))) set.INDEXSERVER();
            set.CLOSE();
        }
        // Without the set's index file the walk reads every record; the test decides alone.
        if (!file_exists(index + ".CDX") || !finds.SETINDEX(Usual(index)) || !finds.SETORDER(Usual(order.order))) {
            finds.CLEARINDEX();
            order = DrivingOrder{};
        }
    }
    if (order.window) {
        finds.ORDERSCOPE(0, Usual(order.low));
        finds.ORDERSCOPE(1, Usual(order.high));
        count = finds.COUNT();
    } else if (order.scope) {
        finds.ORDERSCOPE(0, *order.scope);
        finds.ORDERSCOPE(1, *order.scope);
        count = finds.COUNT();
    }
    return order;
}

// Makes the result's new tables under their work names (the others are
// the target's, copied there to append to) and opens them; the result's
// last nest-card number when appending.
long open_result_tables(TargetTables& out, const TargetNames& work, const std::string& data_dir,
                        const TargetPlan& plan, const StagedFiles& staged, bool replace, bool birds,
                        const FailureWatch& watch) {
    AnsiSwitchOff ansi_off;
    for (const auto& [table, like] : plan.made)
        if (!like->COPYSTRUCTURE(Usual(program_path(staged.work_name(table)))) || watch.failed()) return 0;
    // Nobody else uses the work names: the find, card and address tables are
    // held exclusively, so their appends collect in memory.
    const Usual shared(false);
    long nest_counter = 0;
    if (birds) {
        auto k = std::make_shared<DBKOMPLEX>();
        k->INIT(Usual(work.find), shared, Usual(false), Usual("DBFCDX"));
        if (!replace) nest_counter = k->LASTCOUNT();
        out.finds = k;
        out.nest = std::make_shared<DBSERVER>(Usual(work.nest), shared, Usual(false), Usual("DBFCDX"));
    } else {
        out.finds = std::make_shared<DBSERVER>(Usual(work.find), shared, Usual(false), Usual("DBFCDX"));
    }
    out.open_lists(work, data_dir, true);
    return nest_counter;
}

// Appends the source's current find (with a bird's nest card, numbered on from
// nest_counter) to the result; false when the find could not be appended.
bool copy_hit(SourceTables& sources, TargetTables& out, bool birds, long& nest_counter) {
    DBSERVER& finds = *sources.finds;
    long reference = 0;
    if (birds) {
        const double refnr = finds.FIELDGET(Usual("REFNR")).num();
        if (refnr > 0 && sources.nest->SEEK(Usual(refnr)) &&
            append_copy_by_position(*sources.nest, *out.nest, sources.nest->FCOUNT(), false)) {
            ++nest_counter;
            out.nest->FIELDPUT(Usual("REFNR"), Usual(nest_counter));
            reference = nest_counter;
        }
    }
    if (!append_copy_by_position(finds, *out.finds, finds.FCOUNT(), false)) return false;
    // A find without a card keeps its reference as it was (a blank one blank).
    if (birds && (reference != 0 || finds.FIELDGET(Usual("REFNR")).num() > 0))
        out.finds->FIELDPUT(Usual("REFNR"), Usual(reference));
    const std::string lit = text_of(out.finds->FIELDGET(Usual("LIT")));
    if (!TRIM(lit).empty()) {
        // The pending mark: settled by the companion pass.
        std::string marked = LTRIM(lit);
        if (marked.size() < 6) marked.insert(0, 6 - marked.size(), '_');
        out.finds->FIELDPUT(Usual("LIT"), Usual(marked));
    }
    return true;
}

// The first walk over the source's finds in the driving order: each one inside
// the window that the criteria accept is counted and copied. It stops at a
// cancel or the first failure.
void walk_finds(SourceTables& sources, TargetTables& out, Object& criteria, const DrivingOrder& order,
                const SearchCorners& corners, bool birds, long nest_counter, const FailureWatch& watch,
                SearchRunIo& io) {
    DBSERVER& finds = *sources.finds;
    DLGFEEDBACK* feedback = io.feedback;
    // The criteria are read once for the walk.
    const SearchPredicate predicate(criteria, finds);
    const Usual easting(finds.FIELDPOS(Usual("GK_R"))), northing(finds.FIELDPOS(Usual("GK_H")));
    long bar = 0;
    while (!finds.EOF_() && !watch.failed()) {
        if ((feedback && feedback->CANCEL()) || (io.cancel && io.cancel(bar))) break;
        const bool inside = !order.window || BEO_IN_RECHTECK(corners.lo_r, corners.lo_h, corners.ru_r, corners.ru_h,
                                                             finds.FIELDGET(easting).num(), finds.FIELDGET(northing).num());
        if (inside && predicate.test(finds)) {
            ivar_put(criteria, "NZAEHLER", Usual(ivar_get(criteria, "NZAEHLER").num() + 1));
            // Cards and finds are committed after the walk: the work tables are held exclusively.
            if (!copy_hit(sources, out, birds, nest_counter)) break;
        }
        ++bar;
        if (feedback) feedback->UPDATEBAR(static_cast<double>(bar));
        finds.SKIP(1);
    }
}

// The companion pass over the result's finds; the master list it opened.
std::shared_ptr<DBSERVER> run_companion_pass(SourceTables& sources, TargetTables& out, const TargetNames& work,
                                             const FailureWatch& watch, DLGFEEDBACK* feedback) {
    CompanionPass pass;
    pass.finds = out.finds.get();
    pass.result_addresses = out.addresses.get();
    pass.result_literature = out.literature.get();
    pass.result_literature_file = program_path(resolve_path(work.literature));
    pass.source_addresses = sources.addresses.get();
    pass.source_literature = sources.literature.get();
    pass.feedback = feedback;
    pass.failed = [&watch] { return watch.failed(); };
    companion_pass(pass);
    return pass.master;
}

} // namespace

SearchRunResult run_search(const std::string& group, const std::string& data_dir, const SearchRunSource& source,
                           const std::string& chosen, Object& criteria, bool window, SearchRunIo& io) {
    SearchRunResult result;
    const bool birds = group == "V";
    const ResultGroup g = result_group(group);
    ivar_put(criteria, "NZAEHLER", Usual(0L));
    const auto box = [&](const std::string& text, unsigned style) {
        return io.box ? io.box(kCaption, text, style) : 0u;
    };
    DLGFEEDBACK* feedback = io.feedback;
    if (feedback) {
        feedback->CANCEL(true);
        feedback->UPDATETEXT("KORVAN-Datei mit Suchergebnis wird erstellt!");
    }

    SourceTables sources;
    if (!sources.open(source, birds)) return result;

    // The result's name, before anything else: a refused name changes nothing.
    const std::string result_find = resolved_path(normalise_result_name(chosen, g.letter));
    if (const ResultNameCheck check = check_result_name(source.find_path, result_find, g.letter);
        check != ResultNameCheck::ok) {
        box(result_name_message(check, g.letter), kIconExclamation);
        sources.close();
        result.refused = true;
        return result;
    }

    DBSERVER& finds = *sources.finds;
    long count = finds.LASTREC();
    const SearchCorners corners = window ? window_corners(criteria) : SearchCorners{};
    const DrivingOrder order = set_driving_order(finds, criteria, window, corners, data_dir, source.find_path, count);
    if (io.order_chosen) io.order_chosen(order);
    if (feedback) feedback->COUNT(10.0 * static_cast<double>(count));
    finds.GOTOP();
    result.result_path = result_find;
    const TargetNames target(result_find);

    // A replacement of the result cut off earlier is put right first: what
    // is there decides the question below.
    if (!replacements_settled(
            {resolve_path(target.find).parent_path()},
            [&](const std::string& text, bool put_right) { box(text, put_right ? kIconExclamation : kIconStop); },
            {set_of(resolve_path(target.find))})) {
        sources.close();
        result.result_path.clear();
        return result;
    }

    // Asked whenever the find table exists: a bird set whose nest-card table
    // is missing is completed rather than replaced. Only No replaces it: the
    // question closed unanswered (the program ending under it) changes nothing.
    bool replace = true;
    if (file_exists(result_find)) {
        const unsigned answer = box(append_question_text(), kYesNoQuestion);
        if (answer != kIdYes && answer != kIdNo) {
            sources.close();
            result.result_path.clear();
            result.refused = true;
            return result;
        }
        replace = answer == kIdNo;
    }

    // The result is written under work names beside its place and takes its
    // place only at the end, under the set's journal: a failure, or a cut off
    // at any step, leaves the target as it was. The first failure stops the run.
    FailureWatch watch;
    TargetTables out;
    std::shared_ptr<DBSERVER> master;
    std::optional<TargetNames> work;
    // Closes everything, true when the result's tables were written to their files.
    const auto close_all = [&] {
        sources.close();
        bool ok = true;
        for (auto* s : {out.finds.get(), out.nest.get(), out.addresses.get(), out.literature.get()})
            if (s && s->USED()) ok = s->CLOSE() && ok;
        if (master) master->CLOSE();
        if (work) erase_work_index_files(data_dir, *work, birds);
        return ok;
    };
    if (!target_free(target, birds)) {
        close_all();
        return result;
    }
    const TargetPlan plan = plan_target(target, sources, birds, !replace, data_dir, birds);
    std::optional<StagedFiles> staged_files;
    StagedFiles& staged = staged_files.emplace(plan.copies, plan.dropped);
    // The program ended through the error handler before the placing: the
    // work files and the journal go, the target stays as it was.
    bool placing = false;
    struct EndHook {
        int id;
        ~EndHook() { remove_close_hook(id); }
    } const end_hook{add_close_hook([&] {
        if (placing) return;
        if (work) {
            erase_work_index_files(data_dir, *work, birds);
            // Removed by name: a table the engine closed through its hook may still hold its file.
            for (const StagedFiles::Copy& c : plan.copies) erase_file(program_path(staged_files->work_name(c.to)));
        }
        staged_files.reset();
    })};
    if (!staged.stage()) {
        box(staged.failure_text(), kIconStop);
        close_all();
        return result;
    }
    work = work_names(target, staged, birds);
    const long nest_counter = open_result_tables(out, *work, data_dir, plan, staged, replace, birds, watch);
    if (watch.failed() || !out.used(birds)) {
        if (!watch.failed()) box(kNotWritten, kIconStop);
        close_all();
        return result;
    }

    if (feedback) feedback->SHOW();
    walk_finds(sources, out, criteria, order, corners, birds, nest_counter, watch, io);
    out.finds->COMMIT();
    if (birds) out.nest->COMMIT();
    // The companion pass, also after a cancel.
    if (!watch.failed()) master = run_companion_pass(sources, out, *work, watch, feedback);

    if (!close_all() || watch.failed()) {
        if (!watch.failed()) box(kNotWritten, kIconStop);
        return result;
    }
    placing = true;
    if (!staged.place()) {
        box(staged.failure_text(), kIconStop);
        return result;
    }
    if (const std::string left = staged.leftover_text(); !left.empty()) box(left, kIconExclamation);

    result.hits = static_cast<long>(ivar_get(criteria, "NZAEHLER").num());
    char count_text[32];
    std::snprintf(count_text, sizeof count_text, "%10ld", result.hits);
    box(std::string(count_text) + "  Datensätze gefunden!"_cp, kIconInformation);
    result.written = true;
    return result;
}

} // namespace kv
