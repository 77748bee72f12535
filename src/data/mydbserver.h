#pragma once
// MYDBSERVER: the buffered table server. A new record lives in an edit
// buffer until COMMIT writes it, into the deleted record at the bottom of the
// current order when there is one, else into a new record. Locks are
// explicit (RECORDLOCK asks whether to try again), a deleted record is
// blanked first, and a snapshot (EDITREC) lets a change be undone (UNDOALL):
// the snapshot keeps the record's stored bytes, and the undo writes back
// only the fields whose bytes differ, so an undone record is the record
// it was, byte for byte (a blank number stays blank, a memo field points
// at its old text again, which the memo file never overwrites). An undo or
// a save that writes forgets the snapshot: a later undo brings back nothing.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/dbshellserver.h"

namespace kv {

class MYDBSERVER : public DBSHELLSERVER {
public:
    MYDBSERVER() = default;
    const char* class_name() const override { return "MYDBSERVER"; }

    virtual bool INIT(const Usual& file, const Usual& shared, const Usual& read_only, const Usual& driver,
                      const Usual& extra);
    bool INIT(const Usual& file, const Usual& shared = Usual(), const Usual& read_only = Usual(),
              const Usual& driver = Usual()) override {
        return INIT(file, shared, read_only, driver, Usual());
    }

    bool RECORDLOCK(const Usual& record = Usual());
    bool APPEND(bool ignored = false) override;
    Usual FIELDGET(const Usual& field) override;
    Usual FIELDPUT(const Usual& field, const Usual& value) override;
    // Stored bytes; while an append is pending, those the buffer holds for the
    // field (put by put_field_stored), written as they are when the record is.
    std::optional<std::string> field_stored(long pos) override;
    bool put_field_stored(long pos, std::string_view bytes) override;
    bool CLOSE() override;
    bool DELETE_() override;
    // Deletes the current record as DELETE_ does, as one with another write
    // (its nest card's deletion): the record's write is held while with()
    // does its part and put back when that fails (false then). The windows
    // hear of the deletion only when both are written.
    bool delete_with(const std::function<bool()>& with);
    bool ISPENDINGAPPEND() const { return pending_; }
    bool PERFORMPENDINGAPPEND();
    bool RECORDUNLOCK(const Usual& record = Usual());
    bool COMMIT() override;

    const Usual& NOTIFYBLOCK() const { return notifyblock_; }
    void NOTIFYBLOCK(Usual b) { notifyblock_ = std::move(b); }
    const Usual& NOTIFYOWNER() const { return notifyowner_; }
    void NOTIFYOWNER(Usual o) { notifyowner_ = std::move(o); }
    const Usual& SKIPBLOCK() const { return skipblock_; }
    void SKIPBLOCK(Usual b) { skipblock_ = std::move(b); }
    const Usual& SKIPOWNER() const { return skipowner_; }
    void SKIPOWNER(Usual o) { skipowner_ = std::move(o); }

    // With no source the current record is copied, else the source's fields by position.
    bool COPYAPPEND(const std::shared_ptr<DATASERVER>& source = nullptr);

    const std::string& PERIODE() const { return periode_; }
    void PERIODE(const Usual& v) { periode_ = v.is_string() ? v.str() : std::string("0000"); }
    const std::string& PATH() const { return path_; }
    void PATH(const Usual& v) { path_ = v.is_string() ? v.str() : std::string(); }
    bool ISRECORDLOCK() const { return isrecordlock_; }
    // A new record waiting in the edit buffer is a change under way too.
    bool change_pending() override { return pending_ || DBSHELLSERVER::change_pending(); }

    Usual DEFAULTVALUE(const Usual& field) const;
    bool CANCEL();
    Usual FIELDGETORI(const Usual& field) { return DBSHELLSERVER::FIELDGET(field); }
    Usual FIELDPUTORI(const Usual& field, const Usual& value) { return DBSHELLSERVER::FIELDPUT(field, value); }
    bool UNDOALL();
    MYDBSERVER& EDITREC();
    bool ISCHANGED(const Usual& field);
    void TRANSACT();

    // A change of the current record not yet written, as the record holds it.
    struct UnsavedChange {
        long recno = 0;                                  // 0: none
        std::string stored;                              // the record as the file held it
        std::string record;                              // the record with the change
        std::vector<std::optional<std::string>> memos;   // memo texts put, by field
    };
    // Taken before a COMMIT whose failure must not lose what was typed. None
    // while an append is pending: its buffer waits again by itself.
    UnsavedChange unsaved_change() const;
    // After a failed COMMIT that took the change back out of the record (the
    // file as it was), puts it in again for the next COMMIT and has the
    // windows show it; false when there was nothing to put back.
    bool resume_change(const UnsavedChange& change);
    // COMMIT of what a user typed into a window: when the write fails, the
    // change it took back is put into the record again (still locked) and
    // shown, so that the next save stores it once; a new record waits in the
    // buffer by itself. then(saved) runs between the write and that (the
    // caller's order set back, its lock let go).
    bool commit_keeping(const std::function<void(bool saved)>& then = {});

    // A save that goes with another one (a nest card with its find): after
    // hold_save() the next commit_keeping() writes the record but keeps its
    // lock and what it replaced, until release_save() makes it final or
    // take_back_save() puts the table and its index files back as they were,
    // with what was typed waiting again for the next save (false when
    // nothing written was left to take back).
    void hold_save();
    bool release_save();
    bool take_back_save();

protected:
    // The engine's deletion of the current record (a seam for tests of a refusal).
    virtual bool engine_delete() { return DBSHELLSERVER::DELETE_(); }

private:
    long buffer_pos(const Usual& field) const;
    // A pending append's buffer: values, and stored bytes where a copy put them.
    void start_buffer(Array values);
    // A pending append whose record could not be written: the table is as it
    // was (the engine dropped the record or its unwritten changes), and the
    // buffer waits again for the next COMMIT.
    void resume_pending(long rec);
    void notify_record_change();
    // Shows a failure box (no owner, information icon).
    static void failure_box(const std::string& caption, const std::string& text);

    Array buffer_;
    std::vector<std::optional<std::string>> buffer_stored_;
    bool pending_ = false;
    long remembered_ = 0;
    Array defaults_;
    // Puts the snapshot's field bytes back into its record, wherever the
    // record pointer stands, and writes them when any differ.
    void restore_snapshot();
    void forget_snapshot();

    UnsavedChange held_typed_;  // what a held save wrote, to put back when it is taken back
    bool held_pending_ = false; // ... a new record's buffer

    std::string snapshot_;      // the record's stored bytes at EDITREC
    long snapshot_recno_ = 0;   // record the snapshot was taken from; 0 = none
    std::vector<bool> changed_;
    bool isrecordlock_ = false;
    std::string periode_ = "0000";
    std::string path_;
    Usual skipblock_, notifyblock_, skipowner_, notifyowner_;
};

// The server's FIELDGET(i) for every field in field order (buffered values
// while an append is pending).
Array GETALLFIELDS(DATASERVER& server);
Array GETALLFIELDS(const Usual& server);

} // namespace kv
