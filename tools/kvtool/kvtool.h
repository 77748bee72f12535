#pragma once
// kvtool: a command-line tool over the program's libraries, for tests and for
// looking into data. Arguments and output are UTF-8; texts print in double quotes.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QGuiApplication;
namespace kv {
class Usual;
namespace xbase {
class DbfTable;
}
}

namespace kvtool {

using Args = std::vector<std::string>;  // UTF-8, without the command word(s)
using Command = std::function<int(const Args&)>;

// Registers "word" (or "word sub"); the longest registered prefix of the arguments wins.
struct Register {
    Register(const char* name, const char* usage, Command fn);
};

// Prints a cp1252 text as UTF-8 in double quotes.
std::string quoted(const std::string& cp1252);
// The text with CR and LF written as \r and \n, so that it prints on one line.
std::string one_line(const std::string& text);
// Reads a UTF-8 argument as cp1252: texts and names in the program's notation.
std::string arg_cp(const std::string& utf8);
// A GUI application on the offscreen platform (none when one runs already):
// text, pictures, boxes and the beep need one, a screen never. Only Qt's
// critical messages reach stderr. widgets: a QApplication, for widgets.
std::unique_ptr<QGuiApplication> offscreen_app(bool widgets = false);
// A file named on the command line as the file system names it (no conversion),
// for the engine's calls that take a native path.
inline std::filesystem::path arg_path(const std::string& utf8) { return std::filesystem::path(utf8); }
// A field value as "dbf dump" prints it (numbers in the field's width and
// decimals, dates yyyymmdd, logic T or F).
std::string field_text(const kv::Usual& value, char type, int width, int decimals);
// Prints to stderr and returns 2.
int usage_error(const std::string& message);
// Engine errors printed to stderr ("kvtool: text (file)") and answered with the default result.
void report_engine_errors();
// How many engine errors report_engine_errors() printed so far.
long engine_errors_reported();
// Opens a table shared and read-only, engine errors on stderr. The CDX
// driver: a table with a DBT memo (the predecessor format) reads with it too.
bool open_read_only(kv::xbase::DbfTable& t, const std::string& file);
// The feedback dialog's caption and text into the feedback log (KORVAN_FEEDBACKLOG).
void log_feedback(const std::string& caption, const std::string& text, long total);
// The light tool: runs the full tool beside it with the same arguments.
int run_full_tool(char** argv);
// A whole argument as a finite number; false for anything else.
bool number(const std::string& text, double& out);
// Prints two coordinates with three decimals.
void print_pair(double x, double y);
// Prints TRUE or FALSE; returns 0 or 1.
int print_verdict(bool ok);
// A command that replaces files notes its folders in the list the program
// reads at its start (beside the settings: KORVAN_HOME, else the folder of
// the executable, which the program shares), so that the program's next
// start settles one cut off there.
void note_replacements_as_the_program();

} // namespace kvtool

#define KVTOOL_CAT2(a, b) a##b
#define KVTOOL_CAT(a, b) KVTOOL_CAT2(a, b)
// KVTOOL_COMMAND("ini get", "FILE SECTION KEY", [](const kvtool::Args& a) { ... return 0; });
#define KVTOOL_COMMAND(name, usage, fn) \
    static ::kvtool::Register KVTOOL_CAT(kvtool_reg_, __LINE__)(name, usage, fn)
