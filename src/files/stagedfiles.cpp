#include "files/stagedfiles.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "files/setfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/oserror.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/osfile.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr long kIoError = 1117;

} // namespace

long copy_synced(const fs::path& from, const fs::path& to) {
    xbase::OsFile in, out;
    if (!in.open(from, false)) return in.last_error();
    if (!out.create(to)) return out.last_error();
    const uint64_t size = in.size();
    std::vector<char> buffer(1 << 16);
    for (uint64_t off = 0; off < size;) {
        const auto n = static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), size - off));
        if (!in.read_at(off, buffer.data(), n)) return in.last_error() ? in.last_error() : kIoError;
        if (!out.write_at(off, buffer.data(), n)) return out.last_error();
        off += n;
    }
    return out.sync() ? 0 : out.last_error();
}

namespace {

std::string named(const fs::path& p) { return utf8_to_cp1252(p.string()); }

} // namespace

StagedFiles::StagedFiles(std::vector<Copy> copies, std::vector<fs::path> dropped) {
    // The dropped files go aside first: a folder that refuses that changes nothing.
    for (fs::path& p : dropped) entries_.push_back(Entry{{}, std::move(p), {}, {}, {}, {}});
    for (Copy& c : copies) entries_.push_back(Entry{std::move(c.from), std::move(c.to), {}, {}, {}, {}});
    // Work names no file has: a file an earlier failure left under such a
    // name (and named in its box) may be the only copy of something.
    for (int n = 1;; ++n) {
        const std::string tag = n == 1 ? std::string() : std::to_string(n);
        bool free = true;
        for (Entry& e : entries_) {
            const fs::path dir = e.to.parent_path(), name = e.to.filename();
            e.work = e.from.empty() ? fs::path() : dir / ("~kv" + tag + name.string());
            e.aside = dir / ("~kvalt" + tag + name.string());
            free = free && (e.work.empty() || !present(e.work)) && !present(e.aside);
        }
        if (free || n == 1000) break;
    }
}

StagedFiles::~StagedFiles() {
    for (const Entry& e : entries_)
        if (!e.new_at.empty() && e.new_at == e.work) xbase::delete_file(e.work);
}

fs::path StagedFiles::work_name(const fs::path& to) const {
    for (const Entry& e : entries_)
        if (!e.from.empty() && e.to == to) return e.work;
    return {};
}

bool StagedFiles::stage() {
    for (Entry& e : entries_) {
        if (e.from.empty()) continue;
        e.new_at = e.work;
        if (const long os = copy_synced(e.from, e.work)) {
            failed_ = &e;
            os_code_ = os;
            step_ = Step::Copy;
            roll_back();
            return false;
        }
    }
    return true;
}

bool StagedFiles::place() {
    long os = 0;
    const auto fail = [&](const Entry& e, Step step) {
        failed_ = &e;
        os_code_ = os;
        step_ = step;
        roll_back();
        return false;
    };
    for (Entry& e : entries_) {
        if (present(e.to)) {
            e.old_at = e.to;
            // Held open anywhere, the file stays (a sharing violation): nothing is replaced then.
            const xbase::Placed p = xbase::replace_file(e.to, e.aside, &os);
            if (xbase::in_place(p)) e.old_at = e.aside;
            if (p != xbase::Placed::Done) return fail(e, Step::Aside);
        }
        if (e.from.empty()) continue;
        // The copy's data are on the disk since stage(); the move writes the folder's entry.
        const xbase::Placed p = xbase::replace_file(e.work, e.to, &os);
        if (xbase::in_place(p)) e.new_at = e.to;
        if (p != xbase::Placed::Done) return fail(e, Step::Move);
    }
    // Every copy has its place: the old files are of no use now. One that
    // cannot be removed only takes room under its work name.
    for (Entry& e : entries_)
        if (e.old_at == e.aside && xbase::delete_file(e.aside)) e.old_at.clear();
    return true;
}

void StagedFiles::roll_back() {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        Entry& e = *it;
        if (!e.old_at.empty() && e.old_at == e.aside) {
            // Over the copy where it took the place; one that cannot go back
            // leaves the copy there, so that the name keeps a file.
            if (xbase::in_place(xbase::put_back_file(e.aside, e.to))) {
                e.old_at = e.to;
                if (e.new_at == e.to) e.new_at.clear();
            }
        } else if (!e.new_at.empty() && e.new_at == e.to && xbase::in_place(xbase::put_back_file(e.to, e.work))) {
            e.new_at = e.work;   // a place that had no file before has none again
        }
    }
    for (Entry& e : entries_)
        if (!e.new_at.empty() && e.new_at == e.work && xbase::delete_file(e.work)) e.new_at.clear();
}

std::string StagedFiles::failure_text(const std::string& heading) const {
    if (!failed_) return {};
    const Entry& f = *failed_;
    std::string t = "Die Datei ";
    if (!heading.empty()) t = heading;
    else if (step_ == Step::Copy) t += native_name(f.from) + " konnte nicht kopiert werden!";
    else if (step_ == Step::Aside) t += native_name(f.to) + " konnte nicht beiseitegelegt werden!";
    else t += native_name(f.to) + (f.old_at.empty() ? " konnte nicht angelegt werden!" : " konnte nicht ersetzt werden!");
    t += "\r\n" + named(f.to);
    if (os_code_) t += "\r\n" + oscode_text(os_code_);
    t += "\r\nDer Vorgang wurde abgebrochen.";
    std::vector<std::string> astray;
    for (const Entry& e : entries_) {
        if (!e.old_at.empty() && e.old_at == e.aside)
            astray.push_back("die alte Datei " + named(e.to) + " liegt unter " + named(e.aside));
        if (!e.from.empty() && !e.new_at.empty() && e.new_at == e.to)
            astray.push_back("unter " + named(e.to) + " liegt die Kopie von " + named(e.from));
    }
    if (astray.empty()) {
        const bool replacing = std::any_of(entries_.begin(), entries_.end(),
                                           [](const Entry& e) { return !e.from.empty() && present(e.to); });
        return t + (replacing ? " Es wurde keine Datei ersetzt." : " Es wurde keine Datei angelegt.");
    }
    t += " Nicht jede Datei ist wieder an ihrem Platz: ";
    for (std::size_t i = 0; i < astray.size(); ++i) t += (i ? "; " : "") + astray[i];
    return t + ".";
}

} // namespace kv
