// Every command that writes a set's files, tried with a fault at every
// step: run once to learn its writes, syncs, moves and removals, then with
// the n-th call of a kind failing, for every n, and killed right after it,
// for every n. A failed run ends 0 with the fault-free run's result, or
// not 0 with a message naming the file and the cause and the files as they
// were (or as after); a killed one leaves them, once the next start has
// settled them, as before or as after. Each n that breaks that is listed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "birdsset.h"
#include "data/stagedfiles.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/text.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;
using kvtest::shell_quote;

// A kvtool command over the folders of birdsset.h (D the data directory, B
// a backup of its birds' set), run in their parent folder.
struct SweepCommand {
    const char* name;
    const char* args;
    // After a kill, the run that is the next start for files outside the
    // data folder (an index built elsewhere), before the start's settling.
    const char* next = nullptr;
};

constexpr const char* kCdxMake = "cdx make D/DATEN/VBASISAV.DBF E/FINDS.CDX ART=ART 'ORT=UPPER(ORTSNAME)'";

const SweepCommand kSweepCommands[] = {
    {"Backup", "fileset backup D V D/DATEN/VBASISAV.DBF E/VBASISAV.DBF"},
    {"Restore", "fileset restore D V B/VBASISAV.DBF"},
    {"Deletion", "fileset delete D V D/DATEN/VBASISAV.DBF"},
    {"Meridian", "fileset meridian D V 4 D/DATEN/VBASISAV.DBF VKONV"},
    {"MelvosExport", "fileset export D V D/DATEN/VBASISAV.DBF E/VEXPORAV.DBF"},
    {"GridSquares", "fileset quadr D V D/DATEN/VBASISAV.DBF"},
    {"Duplicates", "fileset dedup D V D/DATEN/VBASISAV.DBF"},
    {"NewSet", "fileset new D V VNEU"},
    {"MarkedCopy", "search copy D V VBASISAV VKOPIE.DBF 1 2 5 --replace"},
    {"SearchResult", "search run D V VBASISAV.DBF VSUCH_AV.DBF ART=Seea --replace"},
    {"CdxMake", kCdxMake, kCdxMake},
};

enum class Mode { fault, kill };

struct SweepCase {
    SweepCommand command;
    const char* call;   // write, sync, rename, remove
    Mode mode;
    int part = 0, parts = 1;   // this case tries the n with n % parts == part
};

void PrintTo(const SweepCase& c, std::ostream* os) {
    *os << c.command.name << " " << c.call << (c.mode == Mode::fault ? " fault" : " kill") << " " << c.part + 1 << "/"
        << c.parts;
}

std::vector<SweepCase> sweep_cases() {
    std::vector<SweepCase> out;
    for (const SweepCommand& c : kSweepCommands)
        for (const char* call : {"write", "sync", "rename", "remove"})
            for (const Mode m : {Mode::fault, Mode::kill}) {
                // The writes are many: tried in parts side by side.
                const int parts = std::string(call) == "write" ? 6 : std::string(call) == "sync" ? 2 : 1;
                for (int part = 0; part < parts; ++part) out.push_back({c, call, m, part, parts});
            }
    return out;
}

// A work file a command writes beside its place: "~kv..." or "NAME.~<number>".
bool work_name(const std::string& name) {
    const std::string f = fs::path(name).filename().string();
    if (f.rfind("~kv", 0) == 0 || f.rfind("~KV", 0) == 0) return true;
    const auto t = f.rfind(".~");
    return t != std::string::npos && t + 2 < f.size() && f.find_first_not_of("0123456789", t + 2) == std::string::npos;
}

// The name a user knows a file by: a work file's name without its marks.
std::string known_name(const fs::path& p) {
    std::string f = p.filename().string();
    // A staged file may be staged again ("NAME.part.~<number>.~<number>").
    for (std::size_t t; (t = f.rfind(".~")) != std::string::npos && t + 2 < f.size() &&
                        f.find_first_not_of("0123456789", t + 2) == std::string::npos;)
        f.resize(t);
    if (f.size() > 5 && kv::UPPER(f.substr(f.size() - 5)) == ".PART") f.resize(f.size() - 5);
    for (const char* mark : {"~kvalt", "~kv"})
        if (kv::UPPER(f).rfind(kv::UPPER(mark), 0) == 0) f = f.substr(std::string(mark).size());
    return f;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
}

std::string differing(const Files& a, const Files& b) {
    std::string out;
    for (const auto& [name, bytes] : a)
        if (!b.count(name)) out += " -" + name;
        else if (b.at(name) != bytes) out += " " + name;
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) out += " +" + name;
    return out;
}

class FaultSweep : public kvtest::BirdsSetSuite, public ::testing::WithParamInterface<SweepCase> {
protected:
    void SetUp() override {
        BirdsSetSuite::SetUp();
        ASSERT_NO_FATAL_FAILURE(lay_out(false));
        fs::create_directories(root() / "E");
        fs::create_directories(root() / "H");
        // The set's indexes as a search leaves them, so that no command builds them on its way.
        const auto warm = kvtest::run("cd " + shell_quote(root()) + " && '" + KV_KVTOOL +
                                      "' search run D V VBASISAV.DBF VWARM_AV.DBF --replace 2>&1");
        ASSERT_EQ(warm.exit_code, 0) << warm.out;
        for (const char* k : kvtest::kBirdsSet) fs::remove(D("DATEN") / (std::string("VWARM_") + k));
        fs::remove(D("INDEX") / "VWARM_AV.CDX");
    }

    // The folders laid out anew for one run.
    fs::path fresh() {
        run_dir_.emplace();
        fs::copy(root(), run_dir_->path(), fs::copy_options::recursive);
        return run_dir_->path();
    }

    struct Ran {
        int exit_code = -1;
        std::string out;
    };
    Ran run(const fs::path& dir, const std::string& env, const char* args = nullptr) const {
        const auto r = kvtest::run("cd " + shell_quote(dir) + " && KORVAN_HOME=H " + env + " '" + KV_KVTOOL + "' " +
                                   (args ? args : GetParam().command.args) + " 2>&1; echo \"exit=$?\"");
        Ran ran;
        const auto at = r.out.rfind("exit=");
        ran.out = r.out.substr(0, at);
        if (at != std::string::npos) ran.exit_code = std::atoi(r.out.c_str() + at + 5);
        return ran;
    }

    // The folders' files, without the settings' folder and the index files
    // that are no set's (built where they are missing), and the work files apart.
    static Files contents(const fs::path& dir, std::vector<std::string>* work = nullptr) {
        Files f = kvtest::folder_contents(dir);
        for (auto it = f.begin(); it != f.end();) {
            const std::string& n = it->first;
            const bool other = n.rfind("H/", 0) == 0 || n.rfind("D/INDEX/Abgleich.cdx", 0) == 0 ||
                               n.rfind("D/INDEX/db_adres.CDX", 0) == 0;
            if (!other && work_name(n)) {
                if (work) work->push_back(n);
                it = f.erase(it);
                continue;
            }
            it = other ? f.erase(it) : std::next(it);
        }
        return f;
    }

    // The calls of the seam's kind the fault-free run made: each one's files.
    std::vector<std::string> calls_of(const std::string& log) const {
        std::vector<std::string> out;
        std::istringstream in(log);
        const std::string kind = std::string(GetParam().call) + " ";
        for (std::string line; std::getline(in, line);)
            if (line.rfind(kind, 0) == 0) out.push_back(line.substr(kind.size()));
        return out;
    }

    // What the next start settles: DATEN\ and the folders on the list; the texts it says.
    static std::vector<std::string> settle(const fs::path& dir) {
        std::vector<std::string> said;
        kv::set_replacement_list(dir / "H/KVERSETZ.LST");
        kv::replacements_settled_at_start(dir / "D/DATEN", [&](const std::string& text, bool) { said.push_back(text); });
        kv::set_replacement_list({});
        return said;
    }

    std::optional<kvtest::TempDir> run_dir_;
};

TEST_P(FaultSweep, EndsAsBeforeOrAsAfterWithItsCauseSaid) {
    const SweepCase& c = GetParam();
    const fs::path counted = fresh();
    const Files before = contents(counted);
    const fs::path log = counted.parent_path() / (counted.filename().string() + ".calls");
    const Ran done = run(counted, "KORVAN_IOCOUNT=" + shell_quote(log));
    ASSERT_EQ(done.exit_code, 0) << done.out;
    std::vector<std::string> left;
    const Files after = contents(counted, &left);
    ASSERT_TRUE(after != before);
    ASSERT_EQ(left, std::vector<std::string>{});
    const std::vector<std::string> calls = calls_of(kvtest::read_file(log));
    fs::remove(log);
    const std::string cause = kv::cp1252_to_utf8(kv::oscode_text(1117));

    std::vector<std::string> broken;
    const auto bad = [&](std::size_t n, const std::string& why) {
        broken.push_back(std::to_string(n) + " (" + calls[n - 1] + "): " + why);
    };
    std::size_t tried = 0;
    for (std::size_t n = 1; n <= calls.size(); ++n) {
        if (static_cast<int>(n % static_cast<std::size_t>(c.parts)) != c.part) continue;
        ++tried;
        const fs::path dir = fresh();
        const std::string step = std::string(c.call) + ":" + std::to_string(n);
        if (c.mode == Mode::fault) {
            const Ran r = run(dir, "KORVAN_IOFAULT=" + step);
            // What a failed removal left aside goes at the next start.
            (void)settle(dir);
            std::vector<std::string> work, unsaid;
            const Files now = contents(dir, &work);
            // A file left aside that the message names, to be deleted by hand, is no secret.
            for (const std::string& w : work)
                if (r.out.find(fs::path(w).filename().string()) == std::string::npos) unsaid.push_back(w);
            if (!unsaid.empty()) bad(n, "work files left after the settling: " + joined(unsaid) + "\n" + r.out);
            if (r.exit_code == 0) {
                if (now != after) bad(n, "exit 0, but not the result:" + differing(after, now) + "\n" + r.out);
                continue;
            }
            if (now != before && now != after)
                bad(n, "exit " + std::to_string(r.exit_code) + ", files neither as before nor as after:" +
                           differing(before, now) + "\n" + r.out);
            // The file the call was on, by the name its user knows (or its
            // table's, for a journal; a memo file by its own), and the cause.
            const std::string& call = calls[n - 1];
            const auto arrow = call.find(" > ");
            std::vector<std::string> names;
            for (const std::string& p : {call.substr(0, arrow), arrow == std::string::npos ? "" : call.substr(arrow + 3)}) {
                if (p.empty()) continue;
                const fs::path known = known_name(p);
                const bool memo = kv::UPPER(known.extension().string()) == ".FPT";
                names.push_back(kv::UPPER((memo ? known : known.stem()).string()));
            }
            bool named = false;
            for (const std::string& name : names) named = named || kv::UPPER(r.out).find(name) != std::string::npos;
            if (!named || r.out.find(cause) == std::string::npos)
                bad(n, "exit " + std::to_string(r.exit_code) + " without the file and the cause:\n" + r.out);
        } else {
            const Ran r = run(dir, "KORVAN_IOKILL=" + step);
            if (r.exit_code != 137) {
                bad(n, "not killed: exit " + std::to_string(r.exit_code) + "\n" + r.out);
                continue;
            }
            if (c.command.next) {
                const Ran next = run(dir, "", c.command.next);
                if (next.exit_code != 0) bad(n, "the next start failed: exit " + std::to_string(next.exit_code) + "\n" + next.out);
            }
            const std::vector<std::string> said = settle(dir);
            std::vector<std::string> work;
            const Files now = contents(dir, &work);
            if (!work.empty()) bad(n, "work files left after the settling: " + joined(work));
            if (now != before && now != after)
                bad(n, "settled, neither as before nor as after:" + differing(before, now) + "\nfrom after:" +
                           differing(after, now) + (said.empty() ? "" : "\n" + kv::cp1252_to_utf8(said[0])));
            if (said.size() > 1) bad(n, std::to_string(said.size()) + " texts at the settling");
        }
    }
    std::printf("%s: %zu of its %zu %s calls tried %s\n", c.command.name, tried, calls.size(), c.call,
                c.mode == Mode::fault ? "with a fault" : "with a kill");
    std::string list;
    for (const std::string& b : broken) list += "\n  " + b;
    EXPECT_TRUE(broken.empty()) << broken.size() << " of " << tried << " broke the rule:" << list;
}

INSTANTIATE_TEST_SUITE_P(, FaultSweep, ::testing::ValuesIn(sweep_cases()),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                             std::string name = std::string(info.param.command.name) + "_" + info.param.call +
                                                (info.param.mode == Mode::fault ? "_Fault" : "_Kill");
                             if (info.param.parts > 1)
                                 name += "_" + std::to_string(info.param.part + 1) + "of" + std::to_string(info.param.parts);
                             return name;
                         });

} // namespace
