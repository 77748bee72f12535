// kvtool fwmsg N [--english], kvtool replaceall TEXT SEARCH [REPLACEMENT],
// kvtool fieldput TABLE RECNO|eof FIELD VALUE [--buffered]
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "data/mydbserver.h"
#include "forms/fwfunctions.h"
#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"

namespace {

int cmd_fwmsg(const kvtool::Args& a) {
    const char* use = "fwmsg N [--english]";
    if (a.empty() || a.size() > 2 || (a.size() == 2 && a[1] != "--english")) return kvtool::usage_error(use);
    char* end = nullptr;
    const long n = std::strtol(a[0].c_str(), &end, 10);
    // For 12x the conversion stops at the x, so the rest is not empty and the call is refused. An
    // empty argument leaves no rest either, which is why it needs its own test.
    if (a[0].empty() || *end) return kvtool::usage_error(use);
    // Has to come before the message is fetched, as the language is a setting and not an argument
    // of that call.
    if (a.size() == 2) kv::SETFRAMEWORKLANGUAGE(kv::Usual(kv::Symbol("ENGLISH")));
    std::cout << kvtool::quoted(kv::FRAMEWORKMESSAGE(n)) << "\n";
    return 0;
}

int cmd_replaceall(const kvtool::Args& a) {
    if (a.size() < 2 || a.size() > 3) return kvtool::usage_error("replaceall TEXT SEARCH [REPLACEMENT]");
    // Without a third argument the replacement is the empty string, the same as giving an empty
    // one.
    const std::string replacement = a.size() == 3 ? kvtool::arg_cp(a[2]) : std::string();
    std::cout << kvtool::quoted(kv::REPLACEALL(kvtool::arg_cp(a[0]), kvtool::arg_cp(a[1]), replacement)) << "\n";
    return 0;
}

// The argument as a value of the field's type.
kv::Usual value_for(kv::DBSERVER& server, long pos, const std::string& text) {
    // Field positions count from 1 and the layout from 0, so pos must be at least 1; cmd_fieldput
    // checks this before it calls here.
    const auto& f = server.table().layout()[static_cast<std::size_t>(pos - 1)];
    switch (f.type) {
    case 'N': return kv::Usual(kv::VAL(text));
    // Only the first character counts: Ja and true give true, while Nein, 1 and an empty text give
    // false without an error.
    case 'L': return kv::Usual(!text.empty() && std::string("TtYyJj").find(text[0]) != std::string::npos);
    // The date is expected as YYYYMMDD, the form in which text_of prints dates, not as DD.MM.YYYY.
    case 'D': return kv::Usual(kv::STOD(text));
    default: return kv::Usual(text);
    }
}

// Goes by the kind of the value and not by the field type, since the result of a write may be of
// another kind than the field. A value of none of these kinds gives an empty text.
std::string text_of(const kv::Usual& v, int decimals) {
    if (v.is_string()) return v.str();
    // Numbers are laid out 20 wide and then trimmed, so the field's own width plays no part; with
    // 2 decimals, 7 becomes 7.00.
    if (v.is_number()) return kv::ALLTRIM(kv::STR(v.num(), 20, decimals));
    if (v.is_date()) return kv::DTOS(v.date());
    if (v.is_logic()) return v.logic() ? "T" : "F";
    return {};
}

int cmd_fieldput(const kvtool::Args& a) {
    const char* use = "fieldput TABLE RECNO|eof FIELD VALUE [--buffered]";
    if (a.size() < 4 || a.size() > 5 || (a.size() == 5 && a[4] != "--buffered")) return kvtool::usage_error(use);
    const bool buffered = a.size() == 5;
    // 0 stands for the end-of-file position. Typed numbers below 1 are refused, so only the word
    // eof can leave it at 0.
    long recno = 0;
    if (a[1] != "eof") {
        char* end = nullptr;
        recno = std::strtol(a[1].c_str(), &end, 10);
        if (a[1].empty() || *end || recno < 1) return kvtool::usage_error(use);
    }
    // Boxes and the beep need a GUI application; no box is shown for real:
    // unanswered boxes take their default button.
    std::unique_ptr<QGuiApplication> app = kvtool::offscreen_app();
    kvtool::report_engine_errors();

    std::shared_ptr<kv::DBSERVER> server;
    const kv::Usual file(kvtool::arg_cp(a[0]));
    if (buffered) {
        // The buffered server is opened through INIT with the same arguments that the plain one
        // takes in its constructor. Both end up in the same base pointer, so everything after this
        // works alike for either.
        auto s = std::make_shared<kv::MYDBSERVER>();
        s->INIT(file, kv::Usual(true), kv::Usual(false), kv::Usual("DBFCDX"));
        server = s;
    } else {
        server = std::make_shared<kv::DBSERVER>(file, kv::Usual(true), kv::Usual(false), kv::Usual("DBFCDX"));
    }
    if (!server->USED()) {
        std::cerr << "kvtool: Tabelle nicht offen: " << a[0] << "\n";
        return 1;
    }
    // Must be settled before value_for and the layout lookup below, which both use pos - 1 as an
    // index.
    const long pos = server->FIELDPOS(kv::Usual(kvtool::arg_cp(a[2])));
    if (pos < 1) {
        std::cerr << "kvtool: kein Feld " << a[2] << "\n";
        return 1;
    }
    // One step past the last record reaches the end-of-file position. For a typed number, a
    // successful GOTO is not enough: standing at end of file afterwards also counts as no such
    // record.
    if (recno == 0) {
        server->GOBOTTOM();
        server->SKIP(1);
    } else if (!server->GOTO(recno) || server->EOF_()) {
        std::cerr << "kvtool: kein Satz " << recno << "\n";
        return 1;
    }
    const kv::Usual result = kv::FIELDPUTLOCKED(*server, kv::Usual(pos), value_for(*server, pos, kvtool::arg_cp(a[3])));
    // A logical false is printed as the bare word FALSE, which sets it apart from a quoted text. A
    // logical true goes through text_of and appears as a quoted T. The decimals matter only when
    // the result is a number.
    const std::string shown = result.is_logic() && !result.logic() ? "FALSE" : kvtool::quoted(text_of(result, server->table().layout()[static_cast<std::size_t>(pos - 1)].decimals));
    // Position and lock state are read while the server is still open, so they show what the write
    // left behind.
    std::cout << shown << " " << server->RECNO() << " " << (kv::ISRECORDLOCKED(*server) ? "TRUE" : "FALSE") << "\n";
    // Closed before the error check, so that an error reported while closing also makes the exit
    // code 1.
    server->CLOSE();
    // A write the engine refused (said on stderr with its file) is a failure.
    return kvtool::engine_errors_reported() ? 1 : 0;
}

KVTOOL_COMMAND("fwmsg", "N [--english]", cmd_fwmsg);
KVTOOL_COMMAND("replaceall", "TEXT SEARCH [REPLACEMENT]", cmd_replaceall);
KVTOOL_COMMAND("fieldput", "TABLE RECNO|eof FIELD VALUE [--buffered]", cmd_fieldput);

} // namespace
