#pragma once
// DATASERVER: the base of every data server. It keeps the server's clients
// (the windows bound to it) and passes its notifications on to them, holds
// the data fields (name, label, field spec) per field position, the status
// of the last failure and the concurrency-control mode.
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/hyperlabel.h"
#include "platform/runtime/usual.h"
#include "platform/xbase/datafield.h"
#include "platform/xbase/fieldspec.h"

namespace kv {

// Notification codes a server sends its clients.
enum NotifyCode : long {
    NOTIFYFIELDCHANGE = -1,   // one field was changed; description: the field's symbol
    NOTIFYCLOSE = 0,          // the server closes
    NOTIFYCOMPLETION = 1,     // the current record's contents changed
    NOTIFYINTENTTOMOVE = 2,   // may the server move? (a question; FALSE from a client refuses)
    NOTIFYRECORDCHANGE = 3,   // the record pointer moved
    NOTIFYGOBOTTOM = 4,
    NOTIFYGOTOP = 5,
    NOTIFYDELETE = 6,
    NOTIFYAPPEND = 7,
    NOTIFYFILECHANGE = 10,    // the whole file changed (PACK, ZAP, order change)
};

// Concurrency-control modes: who takes the record locks.
enum ConcurrencyControl : long {
    CCNONE = 0,        // nobody: the caller locks explicitly
    CCOPTIMISTIC = 1,  // the server locks a record when it is written and releases it after
    CCSTABLE = 2,      // the current record stays locked while the server stands on it
    CCREPEATABLE = 3,  // every record visited stays locked
    CCFILE = 4,        // the whole file is locked
};

// A client that wants the server's notifications directly (windows derive from it;
// other objects are reached through their registered NOTIFY member).
class DataClient {
public:
    virtual ~DataClient() = default;
    virtual Usual NOTIFY(long code, const Usual& description) = 0;
};

class DATASERVER : public Object {
public:
    DATASERVER() = default;
    ~DATASERVER() override = default;

    const char* class_name() const override { return "DATASERVER"; }

    // ---- clients
    bool REGISTERCLIENT(const ObjectPtr& client);
    // Removes the client; when it was the last one and allow_close is TRUE, the server closes.
    virtual bool UNREGISTERCLIENT(const ObjectPtr& client, bool allow_close = true);
    Array CLIENTS() const;
    long CLIENTCOUNT() const;

    // ---- notifications
    // Passes the notice on to every client (nothing while suspended). For
    // NOTIFYINTENTTOMOVE the answer is FALSE when a client refuses.
    virtual Usual NOTIFY(long code, const Usual& description = Usual());
    void SUSPENDNOTIFICATION() { ++suspended_; }
    void RESETNOTIFICATION() { suspended_ = 0; }
    bool notifications_suspended() const { return suspended_ > 0; }

    // ---- status, label, concurrency
    const HyperLabelPtr& STATUS() const { return status_; }
    void STATUS(HyperLabelPtr s) { status_ = std::move(s); }
    const HyperLabelPtr& HYPERLABEL() const { return label_; }
    void HYPERLABEL(HyperLabelPtr l) { label_ = std::move(l); }
    std::string NAME() const { return label_ ? label_->NAME() : std::string(); }
    virtual long CONCURRENCYCONTROL() const { return cc_; }
    virtual void CONCURRENCYCONTROL(long mode) { cc_ = mode; }

    // ---- structure (the table servers fill these in)
    virtual long FCOUNT() const { return 0; }
    virtual Symbol FIELDSYM(long pos) const { return Symbol(); }
    virtual std::string FIELDNAME(long pos) const { return FIELDSYM(pos).name(); }
    virtual long FIELDPOS(const Usual& name) const;
    virtual Usual FIELDGET(const Usual& field) { return Usual(); }
    virtual Usual FIELDPUT(const Usual& field, const Usual& value) { return Usual(); }
    // The field's value through its field spec's picture (the plain value without one).
    Usual FIELDGETFORMATTED(const Usual& field);
    virtual bool CLOSE();

    // ---- data fields per position (1-based)
    bool SETDATAFIELD(long pos, DataFieldPtr field);
    DataFieldPtr DATAFIELD(const Usual& field) const;
    FieldSpecPtr FIELDSPEC(const Usual& field) const;

protected:
    // Position (1-based) of a field given by number, name or symbol; 0 when absent.
    long position_of(const Usual& field) const;
    void set_failed(const std::string& description);
    std::vector<DataFieldPtr> datafields_;

private:
    std::vector<std::weak_ptr<Object>> clients_;
    int suspended_ = 0;
    HyperLabelPtr status_;
    HyperLabelPtr label_;
    long cc_ = CCOPTIMISTIC;
};
using DataServerPtr = std::shared_ptr<DATASERVER>;

} // namespace kv
