#pragma once
// What the staged replacement (stagedfiles.cpp, its journal's format and
// the list of folders in stagedjournal.cpp), the holds and the order of
// commands begun together (setholds.cpp) and the settling of cut-off
// replacements (settling.cpp) share. Only those files include it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::staged {

constexpr long kIoError = 1117;

// ---- names and texts (stagedjournal.cpp)

// A path as a box names it.
std::string named(const std::filesystem::path& p);
// The system's words for a failure; where access was denied, also whose
// the file is (or, where it is not there, its folder's), so that the user
// knows whom to ask.
std::string cause_text(long os, const std::filesystem::path& file);
std::string upper(std::string s);
bool begins(const std::string& s, std::string_view with);
std::vector<std::string> split(const std::string& s, char by);
// One folder, also one that does not exist (yet).
bool same_dir(const std::filesystem::path& a, const std::filesystem::path& b);
// "VBASIS*, VNEST*".
std::string named_sets(const std::vector<std::string>& sets);
// "Die Dateien VBASIS* in <folder>"; a journal of no set names none.
std::string files_in(const std::vector<std::string>& sets, const std::filesystem::path& dir);

// ---- a journal (stagedjournal.cpp)

// The steps of a command as its journal notes them: the copies being made
// (no line yet, no file replaced), the files being replaced (with the
// lengths and checksums of the copies and of the old files), every copy in
// its place and the old files going, the old files being put back.
constexpr char kCopying = 'K', kReplacing = 'E', kFinishing = 'F', kPuttingBack = 'Z';
constexpr std::string_view kJournalHead = "KORVAN Ersetzen 3\t";
// A journal of the version before notes no old file's length and checksum:
// a file under its aside name is taken for the old one.
constexpr std::string_view kJournalHead2 = "KORVAN Ersetzen 2\t";
constexpr long kBadName = 123;   // a name the journal cannot hold
// A journal is small: a longer file is none of ours.
constexpr uint64_t kJournalMost = 1 << 20;

// One file of a journal: its place, its old file's aside name, its copy's
// work name (none for a file that only goes), whether the place had a file,
// and, once the replacing is noted, the copy's length and checksum and
// those of the old file laid aside.
struct Noted {
    std::filesystem::path to, aside, work;
    bool had_old = false;
    uint64_t size = 0;
    uint32_t crc = 0;
    bool old_noted = false;
    uint64_t old_size = 0;
    uint32_t old_crc = 0;
};

struct Journal {
    int version = 3;
    std::string tag;
    std::vector<Noted> files;
    char phase = kCopying;
    std::string sum;   // the checksum of the first part
};

enum class JournalFault { None, Damaged, Cut, Name, Foreign };

// "~kv<name>.KVJ": a journal's or a hold's name.
bool journal_name(const std::filesystem::path& p);
// A hold is an empty file under the journal's name of the set's first file
// with the number 0, which no journal has, locked while its command works.
bool is_hold(const std::filesystem::path& p);
// What a journal may name: a plain file name, never a work or aside name of its own.
bool plain_name(const std::string& n);
// A place as the journal holds it: its name beside the journal, or
// "../INDEX/<name>" in the index folder beside the journal's folder;
// empty where it is neither.
std::string place_text(const std::filesystem::path& place, const std::filesystem::path& folder);
// The aside and work names of a place (text or path): the prefix before its name.
std::string derived(const std::string& place, const std::string& prefix);
std::filesystem::path derived(const std::filesystem::path& place, const std::string& prefix);
// The name of a journal: after its first file with a copy (else its first
// file), so that one command of a set's files at a time can have it.
std::filesystem::path journal_path(const std::filesystem::path& dir, const std::filesystem::path& first,
                                   const std::string& tag);
// A step's line: its letter, its data and a checksum over both and the first part's.
std::string step_line(char phase, const std::string& data, const std::string& sum);
std::string sum_text(uint64_t size, uint32_t crc);
// The journal's first part; empty when a place cannot be named in it.
std::string journal_text(const std::string& tag, const std::filesystem::path& dir, const std::vector<Noted>& files);
// Reads a whole journal: its checksums right, every name one it may hold,
// its own name the one its first file gives. A last line cut short (a step
// being noted when the command stopped) is passed over: the step before it holds.
JournalFault read_journal(const std::string& bytes, const std::filesystem::path& journal, Journal& j);
// A journal's bytes as far as they can be read.
std::string journal_bytes(const std::filesystem::path& p);
// The sets a journal concerns, also one that cannot be used: those its name
// gives and those its lines name, read as far as they can be.
std::vector<std::string> sets_of_damaged(const std::filesystem::path& journal, const std::string& bytes);

// A file's length and checksum: 0, or the os code of a failed read.
long file_sum(const std::filesystem::path& p, uint64_t& size, uint32_t& crc);
bool holds_sum(const std::filesystem::path& p, uint64_t want_size, uint32_t want_crc);
// Whether a file holds just the bytes the journal notes for a copy.
bool holds_copy(const std::filesystem::path& p, const Noted& n);

// ---- the list of folders beside the settings (stagedjournal.cpp)

std::filesystem::path& list_file();
// The folder noted before a journal is begun there; a list that cannot be
// written only leaves the folder to be found when a command or an opening
// goes there: 0, or the os code of why it could not be noted.
long note_folder(const std::filesystem::path& dir);
// A folder whose last journal went is taken off the list again.
void forget_folder(const std::filesystem::path& dir);

// ---- holds and the look for other commands (setholds.cpp)

// The holds this thread's commands have taken: never taken for another's.
std::vector<std::filesystem::path>& own_holds();
bool own_hold(const std::filesystem::path& p);
// Whether this thread's commands hold a set by a hold file (not by a table lock).
bool holds_a_set_by_file();
// Whether the command of a journal or hold is still looking for others,
// before it goes on or gives way.
bool still_looking(const std::filesystem::path& p);
// Waits until the command of a journal or hold has looked for others
// (bounded: one stopped meanwhile counts as at work). False when it has not.
bool wait_until_decided(const std::filesystem::path& p);

// What a command at work does with a set's files.
enum class Doing { Reading, Replacing, Deleting };

// Another command at work on files of these sets, or cut off on them: its
// journal or hold (or the table a reader holds where it could make none).
struct AtWork {
    std::filesystem::path journal;
    std::vector<std::string> sets;   // the sets it shares with the command looking
    bool held = false;               // its command at work (else cut off)
    Doing doing = Doing::Replacing;
};
// What the command of a journal or hold does: a hold's reads the set, a
// journal with no copy deletes its files, any other replaces them.
Doing doing_of(const std::filesystem::path& journal, const std::string& bytes);
// The journals and holds of other commands in the folders of the files a
// command reads or replaces (mine: each file's folder and set). own: the
// command's own journal, passed over, as are the holds of this thread. A
// hold nobody holds is nothing: the next settling removes it. ranked: the
// command's own journal or hold, there and marked as looking; another one
// still looking gives way to it, or it to that one. Without it (nothing of
// this command's there yet) one still looking is awaited.
std::optional<AtWork> other_command(const std::vector<std::pair<std::filesystem::path, std::string>>& mine,
                                    const std::filesystem::path& own, const std::filesystem::path& ranked = {});
// "Die Dateien … werden gerade von einem anderen Vorgang gelesen (ersetzt,
// gelöscht)", and that the user may try again when it has ended.
std::string at_work_text(const std::filesystem::path& dir, const std::vector<std::string>& sets, Doing doing);
// The refusal's text: another command at work on the files, or one cut off that is to be put right first.
std::string at_work_refusal(const AtWork& other);

// A wait longer than a moment, shown while it lasts (the program's busy
// pointer and status bar, a line of kvtool): tick() while waiting.
class WaitShown {
public:
    explicit WaitShown(std::string text);
    ~WaitShown();
    WaitShown(const WaitShown&) = delete;
    WaitShown& operator=(const WaitShown&) = delete;
    void tick();

private:
    std::string text_;
    std::chrono::steady_clock::time_point from_;
    bool shown_ = false;
};

} // namespace kv::staged
