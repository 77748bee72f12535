#pragma once
// Several files copied whole and put in their places together (a file set
// restored into DATEN\, backed up into a folder, copied for a conversion):
// every copy is written under a work name beside its place and its data
// reach the disk before any file of the set is touched; then each old file
// is laid aside and its copy takes its name. A failure before that leaves
// every file as it was and removes the copies; a failure while replacing
// puts back what was replaced. Files that no longer fit the copies (a set's
// index files) go with the old files, and come back with them.
// Before the first copy a journal beside the copies' places ("~kv<name>.KVJ",
// after the first copy's place) notes each place and whether it had a file;
// the old file's aside name and the copy's work name follow from the place.
// It is written whole under another name, with a checksum, and takes its
// name only then (never over another), locked while the command works; each
// later step (replacing, with the lengths and checksums of the copies and
// of the old files; finishing; putting back) is a checked line added to it.
// One command at a time on a set's files: a command that finds another
// one's journal over files of its sets in its folders (at work or cut off)
// is refused. A command cut off on the way (killed, a power cut) leaves the
// journal there, and settle_replacements() puts the files right from it. A
// journal that is not whole, names a file it may not, or is not the one its
// name gives, is never acted on.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/xbase/osfile.h"

namespace kv {

namespace staged {
struct AtWork;
}

// Copies the bytes of a file into a new one, every write through the
// engine's file layer (a full disk refuses it there as it refuses a
// table's), and the copy's data to the disk. The copy gets the access of
// the file it is to replace (replaces; to itself where none is given), or
// where there is none, the group access of its folder, so that every user
// who could work with the old file can work with it. 0, or the os code of
// the failure.
long copy_synced(const std::filesystem::path& from, const std::filesystem::path& to,
                 const std::filesystem::path& replaces = {});

// The file where this program notes each folder it begins a replacement in
// (beside its settings), so that the next start finds one cut off outside
// DATEN\ too; empty (the default): nothing is noted.
void set_replacement_list(const std::filesystem::path& file);
// The folders noted there that still exist; lines that are no folder's are passed over.
std::vector<std::filesystem::path> listed_replacement_folders();
// Drops the folders from the list that hold no journal any more.
void prune_replacement_list();

// A set's files held by a command that reads them (a backup, an export, a
// conversion) or changes them where they lie (the red-list update), with no
// journal of its own beside them: an empty file named as the journal of the
// set's first file with the number 0 ("~kv0VBASISAV.KVJ"), which no journal
// has, locked while the command works. Every look for another command at
// work (a command's, a settling's, an opening's) takes it for one; one
// nobody holds (its command was killed) is nothing, and the next settling of
// its folder removes it without a word (its folder is not noted beside the
// settings: one left there stops nothing). Taken before the command's first
// read, and only then looked around, as a journal is: of two commands begun
// together at least one sees the other. Two commands that hold one set
// exclude each other. Where this user may not make the hold (a folder it
// may only read), the set's table opened to read holds the set by a shared
// lock at its reading byte, which every command looks for as for a hold.
// A dead hold this user may not remove (another user's, in a folder with
// the sticky bit) is passed over: the hold takes the next name ("~kv00…").
// Told when a command begins to wait longer than a moment for another one
// (still looking for others, or holding the list beside the settings),
// with a line that says for what; told with an empty text when the wait
// has ended. Empty (the default): nothing is told.
void set_wait_notice(std::function<void(const std::string& text)> notice);

class SetHold {
public:
    // file: the set's first file (its find table), where it lies. by_table:
    // held by the table's reading byte alone, never by a file, so that a
    // command killed on the way leaves nothing in that folder (a folder it
    // only reads from, as a restore its backup).
    explicit SetHold(const std::filesystem::path& file, bool by_table = false);
    // Released: the file goes.
    ~SetHold();
    SetHold(const SetHold&) = delete;
    SetHold& operator=(const SetHold&) = delete;

    // False when another command is at work on the set (or was cut off on
    // it), or the hold cannot be made: failure_text() says which. A folder
    // this user may not write is only looked in: from here nobody of the
    // user's replaces its files.
    bool take();
    // The box text of a refusal, closing its last line.
    std::string failure_text(const std::string& closing = "Der Vorgang wurde abgebrochen.") const;

private:
    void release();
    // The table held by its reading byte; false (os_code_) when it cannot be.
    bool hold_table();

    std::filesystem::path file_, hold_;
    xbase::OsFile held_;
    xbase::OsFile table_;                    // the table, where no hold could be made
    bool taken_ = false;
    bool by_table_ = false;
    long os_code_ = 0;                       // why the hold could not be made
    std::shared_ptr<const staged::AtWork> busy_;   // another command's journal or hold
};

class StagedFiles {
public:
    struct Copy {
        std::filesystem::path from, to;
        // No file to copy: the command writes the new file under its work
        // name itself (a table made new), after stage() and before place().
        bool made = false;
    };
    // copies: each file and its place; dropped: files that go when the copies
    // have their places (missing ones are passed over). With no copies at all
    // the command deletes the dropped files: a settling finishes that.
    StagedFiles(std::vector<Copy> copies, std::vector<std::filesystem::path> dropped);
    // Removes the copies that did not take their places, and the journal;
    // where files could not go back, both stay for settle_replacements().
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Copies every file under its work name, each write checked, each copy's
    // data on the disk. False at the first failure: the copies made are
    // removed, nothing else changed; failure_text() says which and why.
    bool stage();
    // Where the copy of a place lies until place() (after stage()): a table
    // may be changed there first; its memo file follows its name.
    std::filesystem::path work_name(const std::filesystem::path& to) const;
    // The dropped files and the old files laid aside, each copy moved into
    // its place, and the old files removed. False when a move failed: what
    // was moved goes back, and failure_text() says which file failed, why,
    // and where each file lies that could not go back (the journal then
    // stays, so that a later settle_replacements() puts them back).
    bool place();

    // The box text of the failure: the file, its place, the cause, and that
    // nothing was replaced (or where each file lies). heading, when given,
    // takes the place of the first line (what could not be done).
    std::string failure_text(const std::string& heading = {}) const;
    // After place(): the old files that could not be removed, each with
    // where it lies, in a box text; empty when none is left. heading, when
    // given, takes the place of the first line (what was done, and that not
    // every old file could be removed).
    // A journal that could not be removed at the end is said there too,
    // with where it lies, and a folder that could not be noted in the list
    // beside the settings (its holder hung); done, when given, says what
    // was done where that is all there is to say.
    std::string leftover_text(const std::string& heading = {}, const std::string& done = {}) const;
    // The journal that could not be removed at the end, where it lies and
    // why, in a box text; empty when it went.
    std::string journal_left_text() const;

private:
    // The journal written whole under another name, its data on the disk,
    // then moved to its name (never over another one); a later step a line
    // added to it.
    bool begin_journal();
    bool set_phase(char phase);
    void end_journal();

    struct Entry {
        std::filesystem::path from, to, work, aside;   // a dropped file has no from and no work name
        std::filesystem::path old_at, new_at;          // where each lies now; empty: gone, or none
        uint64_t size = 0;                             // the copy's length and checksum
        uint32_t crc = 0;
        bool old_noted = false;                        // the old file's, when it is laid aside
        uint64_t old_size = 0;
        uint32_t old_crc = 0;
        // A dropped file the journal cannot name (an index outside the
        // folder's own INDEX\): removed before the first move, to be built again.
        bool early = false;
        bool made = false;   // written by the command under its work name
    };
    void roll_back();
    // Another command's journal over files of this one's sets, in the
    // folders of its files; sets busy_. own: this one's, passed over.
    bool other_at_work(bool own);
    const Entry* first_copy() const;   // the first entry with a copy, else the first

    std::vector<Entry> entries_;   // in the order they move: the dropped files, then the copies
    const Entry* failed_ = nullptr;
    long os_code_ = 0;
    // The step that failed: the journal could not be begun, another
    // command's journal is there, the copy beside the place, a step's line
    // in the journal, the old file's move aside, the copy's move into the place.
    enum class Step { None, Journal, Busy, Copy, Note, Aside, Move } step_ = Step::None;
    std::shared_ptr<const staged::AtWork> busy_;   // another command's journal or hold
    long left_code_ = 0;                      // why an old file could not be removed
    long journal_code_ = 0;                   // why the journal could not be removed at the end
    long unnoted_code_ = 0;                   // why the folder could not be noted beside the settings
    std::filesystem::path unnoted_list_;      // the list it could not be noted in
    // The journal left and the folder not noted, in a box text; empty when neither.
    std::string end_notes() const;
    std::string tag_;   // the number in every work and aside name ("" for the first)
    std::filesystem::path journal_;
    xbase::OsFile journal_file_;   // held (and locked) while the command works
    uint64_t journal_end_ = 0;     // its length: each step's line goes there
    std::string journal_sum_;      // the checksum of its first part, in each step's line
    char phase_ = 0;               // the phase on the disk; 0: no journal
};

// The replacements that commands cut off on the way left in a folder (their
// journals there), each settled: finished where every new file is known to
// have its place (its length and checksum as the journal notes them); else
// put back to the old files where each is known to be there (as noted when
// it was laid aside); else finished where every copy is whole beside its
// place; the copies and old files left over go. One box text for each: the
// folder, the files, and which of the two was done; where the files could
// not be put right or the journal cannot be used (damaged, cut, naming a file
// it may not, another's), the cause and which file lies where: then nothing
// is moved or removed, and the journal stays. A journal another process
// holds (its command at work) is left alone, with a text of its own.
struct SettledReplacement {
    std::string text;
    bool put_right = true;   // false: the files could not be put right
    // The sets the journal concerns: the first six letters of its files'
    // names, in capitals (a damaged one: those its name and lines give).
    std::vector<std::string> sets;
    bool at_work = false;    // its command is still at work: nothing was done
};
std::vector<SettledReplacement> settle_replacements(const std::filesystem::path& folder);
// settle_replacements() in each folder (once in each). False when the files
// of one of the sets (first six letters of their names, any case) could not
// be put right or another command is at work on them: a command leaves them
// alone, so that the journal there never puts old files over its work, and a
// set is not opened; no sets: any set (a command at work passed over). Each
// text is given to say, but one that could not be put right only when it
// concerns those sets.
bool replacements_settled(const std::vector<std::filesystem::path>& folders,
                          const std::function<void(const std::string& text, bool put_right)>& say,
                          const std::vector<std::string>& sets = {});
// What the program's start settles: the folder (DATEN\) and every folder
// noted beside the settings (a backup's or an export's target), each text
// given to say; then the folders that hold no journal any more are taken
// off the list. False when one could not be put right.
bool replacements_settled_at_start(const std::filesystem::path& folder,
                                   const std::function<void(const std::string& text, bool put_right)>& say);
// The set of a file name: its first six letters in capitals.
std::string set_of(const std::filesystem::path& file);
// The sets the journals in a folder concern (of commands at work or cut
// off), also those of journals that cannot be used.
std::vector<std::string> sets_with_journals(const std::filesystem::path& folder);

} // namespace kv
