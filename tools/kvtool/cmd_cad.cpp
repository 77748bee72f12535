// kvtool cad run SCRIPT [--png OUT]
// Drives a map control from a script: one member call a line, its name and
// its arguments ("texts" in double quotes, UTF-8; numbers bare); blank lines
// and lines starting with '#' are skipped. devftor prints "%.3f %.3f",
// devseek, devfound, devrow and devlastkey print their value, an error of
// the control prints `error "TEXT"`. --png writes the map in picture space
// at the end.
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>

#include "kvtool.h"
#include "platform/cad/dbcad.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"

namespace {

// Runs a script against one offscreen map control, line by line and in order. Each line is cut
// into words by the splitter; the first word is looked up in a table of member calls, and the rest
// go to the call found there as its arguments. Words stay text until a call asks for a number, so
// the table entry decides how each argument is read. The control keeps its state from line to
// line, so a script must set things up before it uses them. A script fault ends the run at that
// line, with the earlier calls already carried out.
struct Arg {
    std::string text;  // cp1252
    bool quoted = false;
    // Text that does not start with a number gives 0 without an error, and whatever follows the
    // number is ignored.
    double num() const { return std::atof(text.c_str()); }
    // Reading stops at the decimal point, so 2.7 gives 2.
    long whole() const { return std::atol(text.c_str()); }
};

// Appends the words of the line to out, which is not cleared first: the caller passes a fresh
// vector for each line. False means a quote was left open; words found before it are already in
// out.
bool split(const std::string& line, std::vector<Arg>& out) {
    std::size_t i = 0;
    while (i < line.size()) {
        // The carriage return counts as a blank because the script is read in binary mode, so a
        // file with CRLF line ends leaves one at the end of each line.
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        Arg a;
        // A quote opens a text only at the start of a word; inside a bare word it is an ordinary
        // character. There is no escape, so a text cannot hold a double quote. An empty pair of
        // quotes still gives an argument, with empty text.
        if (line[i] == '"') {
            const auto end = line.find('"', i + 1);
            if (end == std::string::npos) return false;
            a.text = kvtool::arg_cp(line.substr(i + 1, end - i - 1));
            // Kept because the text alone no longer shows whether "12" or 12 was written; devsay
            // needs the difference.
            a.quoted = true;
            i = end + 1;
        } else {
            // A bare word runs to the next blank or to the line's end. In "devuse 7" the first
            // word ends at 6, the second finds no blank and takes the rest.
            const auto end = line.find_first_of(" \t\r", i);
            a.text = kvtool::arg_cp(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? line.size() : end;
        }
        out.push_back(std::move(a));
    }
    return true;
}

using Call = std::function<void(kv::DBCAD&, const std::vector<Arg>&)>;

// Member name to the least number of arguments and the call itself. The calls index their
// arguments unchecked, so the number must cover the highest index used without a size test: a call
// reading a[7] needs 8. Surplus arguments are ignored.
const std::map<std::string, std::pair<std::size_t, Call>>& members() {
    using A = std::vector<Arg>;
    // Built once, at the first use. The caller compares an iterator from one call with end() from
    // another, which holds only because both come from this same map.
    static const std::map<std::string, std::pair<std::size_t, Call>> m = {
        {"devdisplay", {1, [](kv::DBCAD& c, const A& a) { c.devdisplay(a[0].text); }}},
        {"devdisplayxy", {2, [](kv::DBCAD& c, const A& a) { c.devdisplayxy(a[0].whole(), a[1].whole()); }}},
        {"devdraw", {1, [](kv::DBCAD& c, const A& a) { c.devdraw(a[0].text); }}},
        {"devcalibrate", {8, [](kv::DBCAD& c, const A& a) {
             c.devcalibrate(a[0].num(), a[1].num(), a[2].num(), a[3].num(), a[4].num(), a[5].num(), a[6].num(),
                            a[7].num());
         }}},
        {"devftor", {2, [](kv::DBCAD& c, const A& a) {
             // The call works on these two variables in place, so they are printed after it with
             // the converted point.
             double x = a[0].num(), y = a[1].num();
             c.devftor(x, y);
             std::printf("%.3f %.3f\n", x, y);
         }}},
        {"devzoomw", {4, [](kv::DBCAD& c, const A& a) { c.devzoomw(a[0].num(), a[1].num(), a[2].num(), a[3].num()); }}},
        {"devoverview", {0, [](kv::DBCAD& c, const A&) { c.devoverview(); }}},
        {"devsetautoregen", {1, [](kv::DBCAD& c, const A& a) { c.devsetautoregen(a[0].whole()); }}},
        {"devselect", {1, [](kv::DBCAD& c, const A& a) { c.devselect(a[0].whole()); }}},
        {"devlastkey", {0, [](kv::DBCAD& c, const A&) { std::printf("%ld\n", c.devlastkey()); }}},
        {"devgrcreate", {2, [](kv::DBCAD& c, const A& a) { c.devgrcreate(a[0].text, a[1].whole()); }}},
        {"devuse", {1, [](kv::DBCAD& c, const A& a) { c.devuse(a[0].text); }}},
        {"devgrclear", {1, [](kv::DBCAD& c, const A& a) { c.devgrclear(a[0].whole()); }}},
        {"devreindex", {0, [](kv::DBCAD& c, const A&) { c.devreindex(); }}},
        {"devseek", {1, [](kv::DBCAD& c, const A& a) { std::printf("%ld\n", c.devseek(a[0].text)); }}},
        {"devfound", {0, [](kv::DBCAD& c, const A&) { std::printf("%ld\n", c.devfound()); }}},
        {"devgobottom", {0, [](kv::DBCAD& c, const A&) { c.devgobottom(); }}},
        {"devdelete", {0, [](kv::DBCAD& c, const A&) { c.devdelete(); }}},
        {"devpack", {0, [](kv::DBCAD& c, const A&) { c.devpack(); }}},
        {"devgrdisplay", {0, [](kv::DBCAD& c, const A&) { c.devgrdisplay(); }}},
        {"devgrcmdblock", {1, [](kv::DBCAD& c, const A& a) { c.devgrcmdblock(a[0].text); }}},
        {"devgrcmdendblock", {0, [](kv::DBCAD& c, const A&) { c.devgrcmdendblock(); }}},
        {"devgrcmdelineset", {1, [](kv::DBCAD& c, const A& a) { c.devgrcmdelineset(a[0].whole()); }}},
        {"devgrcmdecolorset", {1, [](kv::DBCAD& c, const A& a) { c.devgrcmdecolorset(a[0].whole()); }}},
        {"devgrcmdcircle", {4, [](kv::DBCAD& c, const A& a) {
             c.devgrcmdcircle(a[0].text, a[1].num(), a[2].num(), a[3].num());
         }}},
        {"devgrcmdline", {5, [](kv::DBCAD& c, const A& a) {
             c.devgrcmdline(a[0].text, a[1].num(), a[2].num(), a[3].num(), a[4].num());
         }}},
        {"devgrcmdtext", {8, [](kv::DBCAD& c, const A& a) {
             c.devgrcmdtext(a[0].text, a[1].num(), a[2].num(), a[3].text, a[4].num(), a[5].num(), a[6].num(),
                            a[7].text);
         }}},
        {"devgrcmdlayerdef", {3, [](kv::DBCAD& c, const A& a) {
             c.devgrcmdlayerdef(a[0].text, a[1].whole(), a[2].whole());
         }}},
        {"devgrcmdstyledef", {5, [](kv::DBCAD& c, const A& a) {
             c.devgrcmdstyledef(a[0].text, a[1].text, a[2].whole(), a[3].whole(), a[4].num());
         }}},
        {"devgrcmdstyleset", {1, [](kv::DBCAD& c, const A& a) { c.devgrcmdstyleset(a[0].text); }}},
        {"devgrcmdinsert", {7, [](kv::DBCAD& c, const A& a) {
             // Seven arguments are enough; the eighth is optional and is passed as empty text when
             // it is not given.
             c.devgrcmdinsert(a[0].text, a[1].text, a[2].num(), a[3].num(), a[4].num(), a[5].num(), a[6].num(),
                              a.size() > 7 ? a[7].text : std::string());
         }}},
        {"devgrcmddelete", {2, [](kv::DBCAD& c, const A& a) { c.devgrcmddelete(a[0].text, a[1].text); }}},
        {"devsetdevice", {1, [](kv::DBCAD& c, const A& a) { c.devsetdevice(a[0].whole()); }}},
        {"devsetdeviceext", {2, [](kv::DBCAD& c, const A& a) { c.devsetdeviceext(a[0].whole(), a[1].whole()); }}},
        {"devsetcoord", {1, [](kv::DBCAD& c, const A& a) { c.devsetcoord(a[0].whole()); }}},
        {"devsetregen", {1, [](kv::DBCAD& c, const A& a) { c.devsetregen(a[0].whole()); }}},
        {"devtoprint", {9, [](kv::DBCAD& c, const A& a) {
             c.devtoprint(a[0].whole(), a[1].whole(), a[2].whole(), a[3].whole(), a[4].num(), a[5].num(), a[6].num(),
                          a[7].num(), a[8].whole());
         }}},
        {"devtoprintscaled", {8, [](kv::DBCAD& c, const A& a) {
             c.devtoprintscaled(a[0].whole(), a[1].whole(), a[2].num(), a[3].num(), a[4].num(), a[5].num(), a[6].num(),
                                a[7].num());
         }}},
        {"devrow", {0, [](kv::DBCAD& c, const A&) { std::printf("%ld\n", c.devrow()); }}},
        {"devsetfont", {3, [](kv::DBCAD& c, const A& a) { c.devsetfont(a[0].text, a[1].num(), a[2].num()); }}},
        {"devsay", {3, [](kv::DBCAD& c, const A& a) {
             // The value keeps the type it was written in: "12" goes in as text, 12 as a number.
             c.devsay(a[0].num(), a[1].num(), a[2].quoted ? kv::Usual(a[2].text) : kv::Usual(a[2].num()));
         }}},
        {"devbox", {5, [](kv::DBCAD& c, const A& a) {
             c.devbox(a[0].num(), a[1].num(), a[2].num(), a[3].num(), a[4].whole());
         }}},
        {"deveject", {0, [](kv::DBCAD& c, const A&) { c.deveject(); }}},
    };
    return m;
}

// Ends with 0 after a full run, 1 when the script cannot be read or the picture cannot be written,
// and 2 for a faulty script line.
int cad_run(const kvtool::Args& a) {
    const char* usage = "cad run SCRIPT [--png OUT]";
    std::string script, png;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A --png at the end without a name does not match here; after a script name it falls
        // through to the usage error.
        if (a[i] == "--png" && i + 1 < a.size()) png = a[++i];
        else if (script.empty()) script = a[i];
        else return kvtool::usage_error(usage);
    }
    if (script.empty()) return kvtool::usage_error(usage);
    std::ifstream in(kvtool::arg_path(script), std::ios::binary);
    if (!in) {
        std::cerr << "kvtool: cannot read " << script << "\n";
        return 1;
    }

    // Qt needs its application object before any widget, and it must outlive the control, so it is
    // held here and declared first.
    auto app = kvtool::offscreen_app(true);
    // Errors go to standard output, in order with the printed values. The script goes on after
    // one, and the exit code does not change. Set before the control is made, so that errors from
    // its creation are printed too.
    kv::set_error_handler([](const kv::ErrorPtr& e) {
        std::printf("error \"%s\"\n", kv::cp1252_to_utf8(e->DESCRIPTION).c_str());
        return kv::Usual(false);
    });
    auto cad = std::make_shared<kv::DBCAD>(nullptr, 1, kv::POINT{0, 0}, kv::DIMENSION{1000, 800});

    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count as well, so the number in a message is the line's number
        // in the script.
        ++lineno;
        std::vector<Arg> args;
        if (!split(line, args)) {
            std::cerr << "kvtool: line " << lineno << ": open quote\n";
            return 2;
        }
        // The first word may be an empty quoted text; its [0] is then the terminating null, so the
        // line goes on and is refused by the lookup below.
        if (args.empty() || args[0].text[0] == '#') continue;
        const std::string member = args[0].text;
        // With the name gone, a[0] in the table's calls is the first argument, and the size can be
        // compared directly with the number stored there.
        args.erase(args.begin());
        auto it = members().find(member);
        if (it == members().end() || args.size() < it->second.first) {
            std::cerr << "kvtool: line " << lineno << ": unknown member or missing arguments: " << member << "\n";
            return 2;
        }
        it->second.second(*cad, args);
        // Written out after each call, so the results so far are not lost if a later call ends the
        // process.
        std::fflush(stdout);
    }
    // The picture is taken while the control still exists, before DESTROY. The format is PNG
    // whatever the ending of the name.
    if (!png.empty() && !cad->grab_picture().save(QString::fromUtf8(png.data(), static_cast<int>(png.size())), "PNG")) {
        std::cerr << "kvtool: cannot write " << png << "\n";
        return 1;
    }
    cad->DESTROY();
    return 0;
}

} // namespace

KVTOOL_COMMAND("cad run", "SCRIPT [--png OUT]", cad_run);
