// kvtool: string, token and wildcard functions.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/strfuncs.h"
#include "kvtool.h"
#include "platform/runtime/text.h"

namespace {

using kvtool::arg_cp;
using kvtool::quoted;

// Exposes the string library as commands that check their argument count, convert the texts with
// arg_cp, call one library function or class and hand the result to a print helper, whose 0
// becomes the exit code. Numbers pass through number_at and this function first, which accepts one
// to nine digits and nothing else. The limit of 999999999 fits an unsigned, so stoul cannot throw
// here; a sign, a blank or an empty string is refused and leaves out unchanged.
bool whole_number(const std::string& s, unsigned& out) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = static_cast<unsigned>(std::stoul(s));
    return true;
}

// Case does not matter, so true and .t. work as well. Other text returns false and leaves out as
// it was, and the caller then reports the usage error.
bool logic_arg(const std::string& s, bool& out) {
    const std::string u = kv::UPPER(s);
    if (u == "TRUE" || u == "1" || u == ".T.") { out = true; return true; }
    if (u == "FALSE" || u == "0" || u == ".F.") { out = false; return true; }
    return false;
}

// Returns 0 like the other print helpers, so a command can return the call directly as its exit
// code.
int print_text(const std::string& cp) {
    std::cout << quoted(cp) << "\n";
    return 0;
}

int print_number(long n) {
    std::cout << n << "\n";
    return 0;
}

// Prints words that logic_arg accepts, so a result can be passed on as a switch.
int print_logic(bool b) {
    std::cout << (b ? "TRUE" : "FALSE") << "\n";
    return 0;
}

// The separator is empty before the first item, which avoids a leading blank. An empty list prints
// just a line break.
int print_list(const std::vector<std::string>& items) {
    const char* sep = "";
    for (const auto& s : items) {
        std::cout << sep << quoted(s);
        sep = " ";
    }
    std::cout << "\n";
    return 0;
}

// TEXT DELIMS N style commands: a[index] must be a whole number.
bool number_at(const kvtool::Args& a, std::size_t index, unsigned& n, const char* cmd) {
    // The index is not checked here, so callers must test the argument count first.
    if (whole_number(a[index], n)) return true;
    // The result of usage_error is dropped because this function only reports success; callers
    // return 2 themselves.
    kvtool::usage_error(std::string(cmd) + ": Nummer als ganze Zahl angeben");
    return false;
}

int cmd_wildcard(const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("wildcard: Muster und Text angeben");
    return print_logic(kv::WILDCARD(arg_cp(a[0]), arg_cp(a[1])));
}

int cmd_chrswap(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("chrswap: Text, Zeichen und Ersatzzeichen angeben");
    return print_text(kv::CHRSWAP(arg_cp(a[0]), arg_cp(a[1]), arg_cp(a[2])));
}

int cmd_token2(const kvtool::Args& a) {
    unsigned n = 0;
    // Has to stand before number_at, which reads a[2] directly.
    if (a.size() != 3) return kvtool::usage_error("token2: Text, Trennzeichen und Nummer angeben");
    if (!number_at(a, 2, n, "token2")) return 2;
    return print_text(kv::TOKEN2(arg_cp(a[0]), arg_cp(a[1]), n));
}

int cmd_str2array(const kvtool::Args& a) {
    // One or two arguments are allowed; without the second, the text is split at commas.
    if (a.empty() || a.size() > 2) return kvtool::usage_error("str2array: Text [Trennzeichen] angeben");
    return print_list(kv::STRING2ARRAY(arg_cp(a[0]), a.size() == 2 ? arg_cp(a[1]) : std::string(",")));
}

int cmd_numtoken(const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("numtoken: Text und Trennzeichen angeben");
    return print_number(kv::NUMTOKEN(arg_cp(a[0]), arg_cp(a[1])));
}

int cmd_attoken(const kvtool::Args& a) {
    unsigned n = 0;
    // The count check guards the access to a[2] in number_at below.
    if (a.size() != 3) return kvtool::usage_error("attoken: Text, Trennzeichen und Nummer angeben");
    if (!number_at(a, 2, n, "attoken")) return 2;
    return print_number(kv::ATTOKEN(arg_cp(a[0]), arg_cp(a[1]), n));
}

int cmd_matchtoken(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("matchtoken: Text, Trennzeichen und Wort angeben");
    return print_number(kv::MATCHTOKEN(arg_cp(a[0]), arg_cp(a[1]), arg_cp(a[2])));
}

int cmd_strextract(const kvtool::Args& a) {
    unsigned n = 0;
    if (a.size() != 3) return kvtool::usage_error("strextract: Text, Trennzeichen und Feldnummer angeben");
    if (!number_at(a, 2, n, "strextract")) return 2;
    return print_text(kv::STREXTRACT(arg_cp(a[0]), arg_cp(a[1]), n));
}

// The characters come first and the text second, the reverse of the token commands.
int cmd_chrcount(const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("chrcount: Zeichen und Text angeben");
    return print_number(kv::CHRCOUNT(arg_cp(a[0]), arg_cp(a[1])));
}

// The set of characters to keep comes first, then the text.
int cmd_chrkeep(const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("chrkeep: Zeichenvorrat und Text angeben");
    return print_text(kv::CHRKEEP(arg_cp(a[0]), arg_cp(a[1])));
}

// The library function is a template argument, so one body serves all commands that turn a text
// into a text. Fn must take a string_view and return a std::string of its own.
template <std::string (*Fn)(std::string_view)>
int one_text(const kvtool::Args& a, const char* message) {
    if (a.size() != 1) return kvtool::usage_error(message);
    // The converted text is a temporary that lives until the end of this statement, so the view
    // passed to Fn stays valid during the call and the printing.
    return print_text(Fn(arg_cp(a[0])));
}

// Serves the functions that look for a position from a given start. The unsigned result widens or
// converts to long for print_number, and cmd only names the command in messages.
template <unsigned (*Fn)(std::string_view, unsigned)>
int text_and_start(const kvtool::Args& a, const char* cmd) {
    unsigned n = 0;
    if (a.size() != 2) return kvtool::usage_error(std::string(cmd) + ": Text und Startposition angeben");
    // The start is the second argument, index 1, and must be a plain number: 3 passes, -3 ends
    // with exit code 2.
    if (!number_at(a, 1, n, cmd)) return 2;
    return print_number(Fn(arg_cp(a[0]), n));
}

int cmd_wordswap(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("wordswap: Text, Zeichenpaare und Ersatzpaare angeben");
    return print_text(kv::WORDSWAP(arg_cp(a[0]), arg_cp(a[1]), arg_cp(a[2])));
}

int cmd_comparestringbin(const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("comparestringbin: zwei Texte angeben");
    return print_number(kv::COMPARESTRINGBIN(arg_cp(a[0]), arg_cp(a[1])));
}

int cmd_tokencomp(const kvtool::Args& a) {
    bool all = false, phon = false;
    // The count is tested first and the conditions stop at the first failure, so a[2] and a[3] are
    // read only when they exist. Both switches must be given; there is no default for either.
    if (a.size() != 4 || !logic_arg(a[2], all) || !logic_arg(a[3], phon))
        return kvtool::usage_error("tokencomp: zwei Texte und zwei Schalter (TRUE/FALSE) angeben");
    return print_logic(kv::TOKENCOMP(arg_cp(a[0]), arg_cp(a[1]), all, phon));
}

int cmd_tokenizer(const kvtool::Args& a) {
    if (a.empty() || a.size() > 2) return kvtool::usage_error("tokenizer: Text [Trennzeichen] angeben");
    // Same arguments and comma default as str2array, but the split is made by a TOKENIZER object,
    // so the two can be compared on the same text.
    kv::TOKENIZER t(arg_cp(a[0]), a.size() == 2 ? arg_cp(a[1]) : std::string(","));
    return print_list(t.ASARRAY());
}

} // namespace

KVTOOL_COMMAND("wildcard", "PATTERN TEXT", cmd_wildcard);
KVTOOL_COMMAND("chrswap", "TEXT FROM TO", cmd_chrswap);
KVTOOL_COMMAND("token2", "TEXT DELIMITERS N", cmd_token2);
KVTOOL_COMMAND("str2array", "TEXT [DELIMITER]", cmd_str2array);
KVTOOL_COMMAND("numtoken", "TEXT DELIMITERS", cmd_numtoken);
KVTOOL_COMMAND("attoken", "TEXT DELIMITERS N", cmd_attoken);
KVTOOL_COMMAND("matchtoken", "TEXT DELIMITERS TOKEN", cmd_matchtoken);
KVTOOL_COMMAND("strextract", "TEXT DELIMITER N", cmd_strextract);
KVTOOL_COMMAND("chrcount", "CHAR TEXT", cmd_chrcount);
KVTOOL_COMMAND("chrkeep", "KEEP TEXT", cmd_chrkeep);
// The handler takes only the arguments, so a lambda without captures binds the library function
// and its usage message. The next four commands work the same way.
KVTOOL_COMMAND("chrone", "TEXT", [](const kvtool::Args& a) { return one_text<kv::CHRONE>(a, "chrone: Text angeben"); });
KVTOOL_COMMAND("chrunique", "TEXT", [](const kvtool::Args& a) { return one_text<kv::CHRUNIQUE>(a, "chrunique: Text angeben"); });
KVTOOL_COMMAND("expumlaut", "TEXT", [](const kvtool::Args& a) { return one_text<kv::EXPUMLAUT>(a, "expumlaut: Text angeben"); });
KVTOOL_COMMAND("reverse", "TEXT", [](const kvtool::Args& a) { return one_text<kv::REVERSE>(a, "reverse: Text angeben"); });
KVTOOL_COMMAND("phonem", "TEXT", [](const kvtool::Args& a) { return one_text<kv::PHONEM>(a, "phonem: Text angeben"); });
// The name is passed again because text_and_start puts it in front of its usage messages.
KVTOOL_COMMAND("posalpha", "TEXT START", [](const kvtool::Args& a) { return text_and_start<kv::POSALPHA>(a, "posalpha"); });
KVTOOL_COMMAND("posnumeric", "TEXT START", [](const kvtool::Args& a) { return text_and_start<kv::POSNUMERIC>(a, "posnumeric"); });
KVTOOL_COMMAND("wordswap", "TEXT PAIRS REPLACEMENTS", cmd_wordswap);
KVTOOL_COMMAND("comparestringbin", "TEXT1 TEXT2", cmd_comparestringbin);
KVTOOL_COMMAND("tokencomp", "TEXT1 TEXT2 ALL PHONETIC", cmd_tokencomp);
KVTOOL_COMMAND("tokenizer", "TEXT [DELIMITER]", cmd_tokenizer);
