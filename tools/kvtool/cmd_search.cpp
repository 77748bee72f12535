// kvtool lit match LI.DBF SOURCE.DBF RECNO
#include <cstdio>
#include <iostream>

#include "data/mydbserver.h"
#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "search/litabgleich.h"

namespace {

// Reads every field of one source record into an array, closes the table and prints the number
// LITSATZABGLEICH returns for those values and the LI path. Error reporting and the hidden-deleted
// setting are made before the source is opened, so they hold for the open, the GOTO and the match
// alike.
void report_errors() {
    kv::runtime().deleted_hidden = true;
    kvtool::report_engine_errors();
}

int lit_match(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("lit match LI.DBF SOURCE.DBF RECNO");
    long recno = 0;
    try {
        recno = std::stol(a[2]);
    } catch (const std::exception&) {
        return kvtool::usage_error("RECNO must be a record number");
    }
    report_errors();
    kv::DBSERVER source(kv::Usual(kvtool::arg_path(a[1]).string()), kv::Usual(true), kv::Usual(true),
                        kv::Usual("DBFCDX"));
    if (!source.USED()) return 1;
    // The range is tested before GOTO, so with 10 records 0 and 11 are refused without moving the
    // record pointer.
    if (recno < 1 || recno > source.LASTREC() || !source.GOTO(recno)) {
        std::cerr << "kvtool: no record " << recno << "\n";
        return 1;
    }
    const kv::Array values = kv::GETALLFIELDS(source);
    source.CLOSE();
    std::printf("%ld\n", kv::LITSATZABGLEICH(values, kvtool::arg_path(a[0]).string()));
    return 0;
}

} // namespace

KVTOOL_COMMAND("lit match", "LI.DBF SOURCE.DBF RECNO", lit_match);
