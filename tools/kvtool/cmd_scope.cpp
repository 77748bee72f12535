// kvtool fieldvalue TYPE LEN DEC TEXT, kvtool nextkey TEXT,
// kvtool scope TABLE INDEX TAG [--key EXPR] [--top KEY] [--bottom KEY]
//              [--while EXPR] [--for EXPR] MOVE...
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>

#include "forms/fieldvalue.h"
#include "forms/scopedmoves.h"
#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/error.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/keyexpr.h"

namespace {

namespace fs = std::filesystem;

// Three commands that show how the forms layer treats fields, keys and record moves. The largest,
// scope, reads its options, opens the table, may rebuild the index, selects the tag, puts the
// limits into one condition and runs each move through ScopedMoves, printing the outcome and the
// record reached. Key and condition expressions read the current record through ServerRecord, a
// thin view of the open server. cmd_scope wraps scope to turn an expression error into a message
// and exit code 1.
void report_errors() {
    kvtool::report_engine_errors();
}

bool whole_number(const std::string& s, long& out) {
    char* end = nullptr;
    // strtol stops at the first character it can't use, so "5x" is refused, while "-3" passes and
    // lets skip: go backwards. out is written even when the result is false.
    out = std::strtol(s.c_str(), &end, 10);
    return !s.empty() && !*end;
}

// A scratch folder that goes with the command.
struct ScratchDir {
    ScratchDir() {
        std::random_device rd;
        // Two random numbers in the name make a clash with another run unlikely.
        path = fs::temp_directory_path() / ("kvtool-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~ScratchDir() {
        // The error_code form does not throw. An exception leaving a destructor would end the
        // program, so a folder that can't be removed simply stays.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// What a form's control write stores: the text converted by the field's
// type and decimals, put into a one-field table and read back.
int cmd_fieldvalue(const kvtool::Args& a) {
    const char* use = "fieldvalue TYPE LEN DEC TEXT";
    long len = 0, dec = 0;
    // TYPE is a single character, LEN at least 1 and DEC at least 0. Whether they suit each other
    // is left to DBCREATE, whose failure gives exit code 1.
    if (a.size() != 4 || a[0].size() != 1 || !whole_number(a[1], len) || !whole_number(a[2], dec) || len < 1 || dec < 0)
        return kvtool::usage_error(use);
    // toupper is undefined for negative values, which a plain char above 127 can have, hence the
    // cast.
    const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(a[0][0])));
    report_errors();
    // Declared before the server, so it is destroyed after it on each way out; the folder must not
    // go while the table in it is in use.
    ScratchDir dir;
    const std::string file = (dir.path / "WERT.DBF").string();
    // A list of one array: a bare Array{Array{...}} is a copy to some compilers.
    if (!kv::DBCREATE(file, kv::Array{kv::Usual(kv::Array{"WERT", std::string(1, type), len, dec})}, "DBFCDX")) return 1;
    kv::DBSERVER server(kv::Usual(file), kv::Usual(false), kv::Usual(false), kv::Usual("DBFCDX"));
    if (!server.USED() || !server.APPEND()) return 1;
    server.FIELDPUT(kv::Usual(1L), kv::field_value_of_text(kvtool::arg_cp(a[3]), std::string(1, type), dec));
    server.COMMIT();
    const kv::Usual stored = server.FIELDGET(kv::Usual(1L));
    std::cout << kvtool::quoted(kvtool::field_text(stored, type, static_cast<int>(len), static_cast<int>(dec))) << "\n";
    server.CLOSE();
    return 0;
}

int cmd_nextkey(const kvtool::Args& a) {
    if (a.size() != 1) return kvtool::usage_error("nextkey TEXT");
    std::cout << kvtool::quoted(kv::NEXTKEYSTRING(kvtool::arg_cp(a[0]))) << "\n";
    return 0;
}

// The server's current record as the key expressions see it.
class ServerRecord : public kv::xbase::KeyRecord {
public:
    explicit ServerRecord(kv::DBSERVER& s) : s_(s) {}
    int field_index(std::string_view name) const override {
        // The server counts fields from 1 and KeyRecord from 0: position 3 becomes index 2, and a
        // position of 0 becomes -1. field_value adds the one back.
        return static_cast<int>(s_.FIELDPOS(kv::Usual(std::string(name)))) - 1;
    }
    kv::Usual field_value(int index) const override { return s_.FIELDGET(kv::Usual(static_cast<long>(index + 1))); }
    long recno() const override { return s_.RECNO(); }
    bool deleted() const override { return s_.DELETED(); }

private:
    kv::DBSERVER& s_;
};

// A block that evaluates an expression on the server's current record.
kv::Usual expression_block(kv::DBSERVER& server, const std::string& text) {
    auto expr = kv::xbase::KeyExpr::parse(text);
    // The expression is parsed once and kept in the block, but the record view is made at each
    // call, so the result follows the server as it moves. The server is held by reference and must
    // outlive the block.
    return kv::Usual(kv::CodeBlock([&server, expr](const kv::Array&) {
        ServerRecord rec(server);
        return expr->eval(rec);
    }));
}

// A key given on the command line, typed like the tag's keys.
kv::Usual typed_key(const std::string& text, const kv::Usual& sample) {
    // sample is a key of the chosen tag, and its type decides how the text is read. For a date, a
    // dot in the text selects CTOD; without one STOD reads it as yyyymmdd. For other types the
    // text is used as it stands.
    if (sample.is_number()) return kv::Usual(kv::VAL(text));
    if (sample.is_date()) return kv::Usual(text.find('.') != std::string::npos ? kv::CTOD(text) : kv::STOD(text));
    return kv::Usual(text);
}

int scope(const kvtool::Args& a) {
    const char* use =
        "scope TABLE INDEX TAG [--key EXPR] [--top KEY] [--bottom KEY] [--while EXPR] [--for EXPR] MOVE...";
    if (a.size() < 3) return kvtool::usage_error(use);
    std::string key_expr, top, bottom, while_expr, for_expr;
    bool has_top = false, has_bottom = false, has_while = false, has_for = false, has_key = false;
    std::vector<std::string> moves;
    for (std::size_t i = 3; i < a.size(); ++i) {
        const std::string& s = a[i];
        // Takes the argument after the option by moving the loop's own i, and returns false when
        // none is left. The flag keeps an option with an empty value apart from one not given.
        auto value = [&](std::string& into, bool& flag) {
            if (i + 1 >= a.size()) return false;
            into = kvtool::arg_cp(a[++i]);
            flag = true;
            return true;
        };
        bool ok = true;
        if (s == "--key") ok = value(key_expr, has_key);
        else if (s == "--top") ok = value(top, has_top);
        else if (s == "--bottom") ok = value(bottom, has_bottom);
        else if (s == "--while") ok = value(while_expr, has_while);
        else if (s == "--for") ok = value(for_expr, has_for);
        else if (s.rfind("--", 0) == 0) ok = false;
        else moves.push_back(s);
        if (!ok) return kvtool::usage_error(use);
    }
    if (moves.empty()) return kvtool::usage_error(use);
    report_errors();
    kv::DBSERVER server(kv::Usual(kvtool::arg_cp(a[0])), kv::Usual(true), kv::Usual(false), kv::Usual("DBFCDX"));
    if (!server.USED()) {
        std::cerr << "kvtool: Tabelle nicht offen: " << a[0] << "\n";
        return 1;
    }
    const kv::Usual index(kvtool::arg_cp(a[1]));
    const kv::Usual tag(kvtool::arg_cp(a[2]));
    if (has_key) {
        // The index file anew, with the one tag.
        std::error_code ec;
        // With the error_code form a missing index file is no error, so --key also works for the
        // first build.
        fs::remove(kvtool::arg_path(a[1]), ec);
        if (!server.CREATEORDER(tag, index, kv::Usual(key_expr))) return 1;
        // Cleared so that the SETINDEX below opens the index in the same way with or without
        // --key.
        server.CLEARINDEX();
    }
    // The index has to be open before one of its tags can be selected; if SETINDEX fails, SETORDER
    // is not tried.
    if (!server.SETINDEX(index) || !server.SETORDER(tag)) {
        std::cerr << "kvtool: kein Index " << a[2] << " in " << a[1] << "\n";
        return 1;
    }
    // Goes to the first record in the tag's order, the one the sample key below is taken from.
    server.GOTOP();

    kv::Usual condition;
    if (has_top || has_bottom || has_while || has_for) {
        kv::Usual sample;
        // Each row holds a tag name and its key expression; names are compared without regard to
        // case. At the end of file, as in an empty table, nothing is evaluated and sample keeps
        // its default value.
        for (const kv::Usual& row : server.order_list())
            if (kv::UPPER(row.array()->at(0).str()) == kv::UPPER(tag.str()) && !server.EOF_())
                sample = kv::xbase::KeyExpr::parse(row.array()->at(1).str())->eval(ServerRecord(server));
        // The slots are top, bottom, while and for, in that order; those not given keep their
        // default.
        kv::Array cond = kv::default_condition();
        if (has_top) cond[0] = typed_key(top, sample);
        if (has_bottom) cond[1] = typed_key(bottom, sample);
        if (has_while) cond[2] = expression_block(server, while_expr);
        if (has_for) cond[3] = expression_block(server, for_expr);
        condition = kv::Usual(cond);
    }
    // Works on the same server, so EOF_ and RECNO in the loop show where each move ended. With
    // none of the four options it gets an empty condition.
    kv::ScopedMoves moves_of(server, condition);
    // Moves are checked only when their turn comes, so the lines of earlier moves are already
    // printed when an unknown one ends the command.
    for (const std::string& m : moves) {
        bool ok = false;
        long n = 0;
        if (m == "top") ok = moves_of.GOTOP();
        else if (m == "bottom") ok = moves_of.GOBOTTOM();
        else if (m == "next") ok = moves_of.SKIPNEXT();
        else if (m == "prev") ok = moves_of.SKIPPREVIOUS();
        else if (m.rfind("goto:", 0) == 0 && whole_number(m.substr(5), n)) ok = moves_of.GOTO(n);
        else if (m.rfind("skip:", 0) == 0 && whole_number(m.substr(5), n)) ok = moves_of.SKIP(n);
        else return kvtool::usage_error(use);
        // A FALSE move is a result like any other: the loop goes on and the exit code stays 0.
        std::cout << m << " " << (ok ? "TRUE" : "FALSE") << " "
                  << (server.EOF_() ? std::string("EOF") : std::to_string(server.RECNO())) << "\n";
    }
    server.CLOSE();
    return 0;
}

int cmd_scope(const kvtool::Args& a) {
    // Expressions are parsed for the sample key as well as for --while and --for, and evaluated
    // during the moves, so the try surrounds the whole run.
    try {
        return scope(a);
    } catch (const kv::xbase::KeyExprError& e) {
        std::cerr << "kvtool: " << kv::cp1252_to_utf8(e.message) << "\n";
        return 1;
    }
}

KVTOOL_COMMAND("fieldvalue", "TYPE LEN DEC TEXT", cmd_fieldvalue);
KVTOOL_COMMAND("nextkey", "TEXT", cmd_nextkey);
KVTOOL_COMMAND("scope", "TABLE INDEX TAG [--key EXPR] [--top KEY] [--bottom KEY] [--while EXPR] [--for EXPR] MOVE...",
               cmd_scope);

} // namespace
