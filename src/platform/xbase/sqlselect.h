#pragma once
// SQLSELECT: the cursor of an SQL select as the data-bound windows see it.
// There is no SQL engine behind it here; a source of rows derives from it
// and answers the cursor members. RECNO is NIL for a select without record
// numbers.
#include "platform/runtime/usual.h"
#include "platform/xbase/dataserver.h"

namespace kv {

class SQLSELECT : public DATASERVER {
public:
    ~SQLSELECT() override;
    const char* class_name() const override { return "SQLSELECT"; }

    // The current row's record number, NIL when the select has none.
    virtual Usual RECNO() const = 0;
    // Moves by n rows; FALSE when the move ran past either end.
    virtual bool SKIP(long n = 1) = 0;
    virtual bool GOTOP() = 0;
    virtual bool GOBOTTOM() = 0;
    // Reads the rows again.
    virtual bool REFRESH() { return true; }
    virtual long RECCOUNT() = 0;
    // Sorts the rows by the given column (name or position); FALSE when it cannot.
    virtual bool ORDERBY(const Usual& column) { return false; }
    virtual bool EOF_() const = 0;
    virtual bool BOF() const = 0;
};
using SqlSelectPtr = std::shared_ptr<SQLSELECT>;

} // namespace kv
