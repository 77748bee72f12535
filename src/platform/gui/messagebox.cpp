#include "platform/gui/messagebox.h"
#include "platform/gui/boxseam.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "platform/gui/eventloop.h"
#include "platform/gui/keyboardholder.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"

namespace kv {

namespace {

std::function<unsigned(const BoxRequest&)> g_box_answerer;
std::function<std::string(const FileRequest&)> g_file_answerer;
// A one-time answer for the box of one text.
std::optional<std::pair<std::string, unsigned>> g_answer_once;
constexpr const char* kButtonIdProperty = "kvButtonId";
constexpr const char* kReadOnlyBox = "kvReadOnly";

// The one box of an error that left an event handler.
void escaped_error_box(const char* what, bool out_of_memory) {
    try {
        const std::string text =
            out_of_memory ? "Der Arbeitsspeicher reichte für den Befehl nicht aus. Er wurde abgebrochen."_cp
                          : "Der Befehl wurde wegen eines unerwarteten Fehlers abgebrochen:\r\n"_cp + what;
        message_box(nullptr, "KORVAN", text, MB_OK | MB_ICONSTOP);
    } catch (...) {
        std::fputs("KORVAN: the box for that error could not be shown\n", stderr);
    }
}
[[maybe_unused]] const bool g_escaped_box_set = (gui::set_escaped_error_box(&escaped_error_box), true);

std::vector<unsigned> buttons_of(unsigned style) {
    switch (style & 0x0Fu) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

std::string escape_line_ends(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out.push_back(c);
    }
    return out;
}

void append_log(const char* path, const std::string& line_utf8) {
    if (std::FILE* f = std::fopen(path, "ab")) {
        std::fwrite(line_utf8.data(), 1, line_utf8.size(), f);
        std::fclose(f);
    }
}

} // namespace

bool next_seam_answer(const char* var, std::string* answer) {
    const char* v = std::getenv(var);
    if (!v) return false;
    std::string list(v);
    if (list.empty()) {
        *answer = {};
        return true; // set but used up
    }
    auto comma = list.find(',');
    *answer = list.substr(0, comma);
    std::string rest = comma == std::string::npos ? std::string() : list.substr(comma + 1);
    setenv(var, rest.c_str(), 1);
    if (rest.empty() && comma == std::string::npos) setenv(var, "", 1);
    return true;
}

bool screen_available() {
    QString p = QGuiApplication::platformName();
    return !(p == QLatin1String("offscreen") || p == QLatin1String("minimal"));
}

namespace {

QWidget* widget_of(WINDOW* w) { return w && w->HANDLE() ? w->HANDLE()->window() : nullptr; }

unsigned show_real_box(WINDOW* owner, const std::string& caption, const std::string& text, unsigned style) {
    // While the program ends no new question holds it up: closed unanswered.
    if (gui::quitting()) return BOXREPLY_CANCEL;
    auto box = build_message_box(owner, caption, text, style);
    gui::run_modal(*box);
    return message_box_reply(*box);
}

// Turns "L?????AV.DBF" into a pattern that matches whatever the case.
QString caseless_pattern(const std::string& pattern) {
    QString out;
    for (QChar c : to_qstring(pattern)) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

} // namespace

namespace {

// A question without a Cancel answer (Yes/No, Abort/Retry/Ignore) must be
// answered: Escape and the window's close button choose nothing there, and
// the box stays (the program's end breaks it off unanswered, see run_modal).
class AnswerBox : public QMessageBox {
public:
    AnswerBox(QWidget* parent, bool must_choose) : QMessageBox(parent), must_choose_(must_choose) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (must_choose_ && e->matches(QKeySequence::Cancel)) {
            e->accept();
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (must_choose_) e->ignore();
        else QMessageBox::closeEvent(e);
    }

private:
    bool must_choose_;
};

} // namespace

std::unique_ptr<QMessageBox> build_message_box(WINDOW* owner, const std::string& caption,
                                               const std::string& text, unsigned style) {
    std::unique_ptr<QMessageBox> box = std::make_unique<AnswerBox>(widget_of(owner), box_must_be_answered(style));
    box->setWindowTitle(to_qstring(caption));
    box->setText(to_qstring(text));
    switch (style & 0xF0u) {
    case MB_ICONHAND: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box->setIcon(QMessageBox::Information); break;
    default: break;
    }
    // The roles let Qt pick the Escape button: Cancel, else a lone OK (a
    // question without Cancel keeps Escape from its No, above).
    std::vector<QPushButton*> buttons;
    for (unsigned id : buttons_of(style)) {
        std::string label;
        QMessageBox::ButtonRole role = QMessageBox::ActionRole;
        switch (id) {
        case IDOK: label = "OK"; role = QMessageBox::AcceptRole; break;
        case IDCANCEL: label = "Abbrechen"; role = QMessageBox::RejectRole; break;
        case IDABORT: label = "&Abbrechen"; role = QMessageBox::DestructiveRole; break;
        case IDRETRY: label = "&Wiederholen"; break;
        case IDIGNORE: label = "&Ignorieren"; break;
        case IDYES: label = "&Ja"; role = QMessageBox::YesRole; break;
        case IDNO: label = "&Nein"; role = QMessageBox::NoRole; break;
        }
        QPushButton* b = box->addButton(to_qstring(label), role);
        b->setProperty(kButtonIdProperty, id);
        b->setAccessibleName(to_qstring(label).remove(QLatin1Char('&')));
        buttons.push_back(b);
    }
    std::size_t def = (style >> 8) & 0x0Fu;
    if (def < buttons.size()) box->setDefaultButton(buttons[def]);
    return box;
}

unsigned message_box_reply(const QMessageBox& box) {
    if (auto* b = box.clickedButton()) return box_reply_of_button(b->property(kButtonIdProperty).toUInt());
    // Closed without a button (Escape where none takes it): Cancel.
    return BOXREPLY_CANCEL;
}

unsigned box_reply_of_button(unsigned button_id) {
    switch (button_id) {
    case IDOK: return BOXREPLY_OK;
    case IDCANCEL: return BOXREPLY_CANCEL;
    case IDABORT: return BOXREPLY_ABORT;
    case IDRETRY: return BOXREPLY_RETRY;
    case IDIGNORE: return BOXREPLY_IGNORE;
    case IDYES: return BOXREPLY_YES;
    case IDNO: return BOXREPLY_NO;
    default: return 0;
    }
}

unsigned windows_id_of_reply(unsigned reply) {
    for (unsigned id : {IDOK, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO})
        if (box_reply_of_button(id) == reply) return id;
    return IDCANCEL;
}

unsigned default_reply(unsigned style) {
    std::vector<unsigned> ids = buttons_of(style);
    std::size_t def = (style >> 8) & 0x0Fu;
    return def < ids.size() ? ids[def] : ids[0];
}

bool box_must_be_answered(unsigned style) {
    const std::vector<unsigned> ids = buttons_of(style);
    return ids.size() > 1 && std::find(ids.begin(), ids.end(), unsigned(IDCANCEL)) == ids.end();
}

namespace {

constexpr const char* kEscapeAnswer = "esc";
// An in-process answerer that only ever presses Escape gets the default button in the end.
constexpr int kEscapesBeforeDefault = 16;

// The Windows id of the button Escape presses on a box of that style; 0 when
// the box stays (a question without Cancel).
unsigned escape_button(unsigned style) {
    if (box_must_be_answered(style)) return 0;
    const std::vector<unsigned> ids = buttons_of(style);
    return ids.size() == 1 ? ids[0] : unsigned(IDCANCEL);
}

// The seam's reply, or nothing when the box is to be shown for real.
std::optional<unsigned> seam_reply(const std::string& caption, const std::string& text, unsigned style,
                                   unsigned fallback) {
    // The question a scripted end answers itself is part of that step, not
    // one of the program's messages: it is not logged.
    if (g_answer_once && g_answer_once->first == text) {
        const unsigned id = g_answer_once->second;
        g_answer_once.reset();
        return box_reply_of_button(id);
    }
    if (const char* log = std::getenv("KORVAN_BOXLOG"); log && *log)
        append_log(log, cp1252_to_utf8(caption) + "\t" + cp1252_to_utf8(escape_line_ends(text)) + "\t" +
                            std::to_string(style) + "\n");
    // The seams name the button by its Windows id; the caller gets the library's reply code.
    // Escape on a question that must be answered leaves it standing for the next answer.
    if (g_box_answerer) {
        for (int presses = 0; presses < kEscapesBeforeDefault; ++presses) {
            const unsigned id = g_box_answerer(BoxRequest{caption, text, style});
            if (id != ID_ESCAPE) return box_reply_of_button(id);
            if (const unsigned escaped = escape_button(style)) return box_reply_of_button(escaped);
        }
        return box_reply_of_button(fallback);
    }
    std::string answer;
    if (next_seam_answer("KORVAN_BOXANSWER", &answer)) {
        while (answer == kEscapeAnswer) {
            if (const unsigned escaped = escape_button(style)) return box_reply_of_button(escaped);
            next_seam_answer("KORVAN_BOXANSWER", &answer);
        }
        char* end = nullptr;
        long id = std::strtol(answer.c_str(), &end, 10);
        if (!answer.empty() && end && *end == '\0' && box_reply_of_button(static_cast<unsigned>(id)) != 0)
            return box_reply_of_button(static_cast<unsigned>(id));
        return box_reply_of_button(fallback);
    }
    if (!screen_available()) return box_reply_of_button(fallback);
    return std::nullopt;
}
} // namespace

unsigned box_seam_reply(const std::string& caption, const std::string& text, unsigned style, unsigned unanswered) {
    const unsigned fallback = unanswered ? unanswered : default_reply(style);
    const std::optional<unsigned> reply = seam_reply(caption, text, style, fallback);
    if (!reply) return 0;
    return *reply ? *reply : box_reply_of_button(fallback);
}

void answer_box_once(const std::string& text, unsigned button_id) { g_answer_once.emplace(text, button_id); }

unsigned message_box(WINDOW* owner, const std::string& caption, const std::string& text, unsigned style) {
    if (const std::optional<unsigned> reply = seam_reply(caption, text, style, default_reply(style))) return *reply;
    return show_real_box(owner, caption, text, style);
}

void set_box_answerer(std::function<unsigned(const BoxRequest&)> fn) { g_box_answerer = std::move(fn); }
void set_file_answerer(std::function<std::string(const FileRequest&)> fn) { g_file_answerer = std::move(fn); }

unsigned TEXTBOX::SHOW() {
    auto owner = std::dynamic_pointer_cast<WINDOW>(owner_.lock());
    return message_box(owner.get(), caption_, text_, style_);
}

namespace {
bool is_pattern(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

fs::path default_folder() {
    if (!runtime().default_dir.empty()) return resolve_path(runtime().default_dir);
    return fs::path(QDir::homePath().toStdU16String());
}

QString qt_path(const fs::path& p) { return QString::fromStdU16String(p.u16string()); }

// A file dialog that takes a typed name in any letter case: when no file
// has the name as typed and exactly one in its folder has it in another
// case, that one is chosen, as the program finds its own files.
class CaselessFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // After the dialog's own widgets are made: Qt's Open button asks for the
    // name as typed; it stays on for a name the dialog will take.
    void take_any_case() {
        auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        open_ = box ? box->button(QDialogButtonBox::Open) : nullptr;
        if (!open_) return;
        open_->installEventFilter(this);
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            connect(edit, &QLineEdit::textChanged, this, [this] { keep_open_on(); });
    }
    void accept() override {
        if (const QString match = caseless_match(); !match.isEmpty()) {
            // The typed text itself: Qt leaves an edit that has the focus alone.
            const QFileInfo file(match);
            setDirectory(file.absolutePath());
            if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(file.fileName());
        }
        QFileDialog::accept();
    }
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (obj == open_ && ev->type() == QEvent::EnabledChange) keep_open_on();
        return QFileDialog::eventFilter(obj, ev);
    }

private:
    // Once Qt has judged the name (it may again, as the folder loads).
    void keep_open_on() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (open_ && !open_->isEnabled() && !caseless_match().isEmpty()) open_->setEnabled(true);
            },
            Qt::QueuedConnection);
    }
    // The one file the typed name means in another letter case, or nothing.
    QString caseless_match() const {
        const QStringList chosen = selectedFiles();
        if (chosen.size() != 1) return {};
        const QFileInfo typed(chosen.first());
        const QString name = typed.fileName();
        if (name.isEmpty() || name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')) || typed.exists())
            return {};
        const QDir folder(qt_path(resolve_native(fs::path(typed.absolutePath().toStdU16String()))));
        QStringList same;
        for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden))
            if (entry.compare(name, Qt::CaseInsensitive) == 0) same << entry;
        return same.size() == 1 ? folder.absoluteFilePath(same.first()) : QString();
    }
    QPointer<QPushButton> open_;
};

} // namespace

FileDialogStart file_dialog_start(const std::string& initial) {
    FileDialogStart start;
    const std::string file = path_file(initial);
    if (is_pattern(file)) start.pattern = file;
    else start.name = file;
    const std::string folder = path_folder(initial);
    const fs::path base = default_folder();
    start.folder = folder.empty() ? base : resolve_path(folder, base);
    if (start.folder.is_relative()) start.folder = base / start.folder;
    // A folder that is not there: the nearest one above it that is.
    std::error_code ec;
    while (!fs::is_directory(start.folder, ec) && start.folder.has_relative_path())
        start.folder = start.folder.parent_path();
    return start;
}

std::unique_ptr<QFileDialog> build_file_dialog(WINDOW* owner, const std::string& caption, const std::string& initial,
                                               const std::vector<FileFilter>& filters, int filter_index, bool save,
                                               const bool* read_only, bool ask_overwrite) {
    const FileDialogStart start = file_dialog_start(initial);
    auto caseless = std::make_unique<CaselessFileDialog>(widget_of(owner), to_qstring(caption), qt_path(start.folder));
    caseless->setOption(QFileDialog::DontUseNativeDialog, true);
    if (save && !ask_overwrite) caseless->setOption(QFileDialog::DontConfirmOverwrite, true);
    caseless->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    caseless->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Its buttons are made anew with the mode.
    caseless->take_any_case();
    std::unique_ptr<QFileDialog> dlg = std::move(caseless);
    std::vector<FileFilter> shown = filters;
    if (shown.empty() && !start.pattern.empty()) shown.push_back({start.pattern, {}});
    QStringList names;
    for (const auto& f : shown) {
        const QString pattern = caseless_pattern(f.pattern);
        names << (f.caption.empty() ? pattern : to_qstring(f.caption) + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    if (!names.isEmpty()) {
        dlg->setNameFilters(names);
        const int i = filters.empty() ? 0 : filter_index - 1;
        if (i >= 0 && i < names.size()) dlg->selectNameFilter(names[i]);
    }
    if (!start.name.empty()) dlg->selectFile(to_qstring(start.name));
    // The read-only box below the dialog's own controls (Qt's dialog has none).
    if (read_only && !save) {
        auto* box = new QCheckBox(QStringLiteral("Schreibgesch\u00fctzt \u00f6ffnen"), dlg.get());
        box->setObjectName(QLatin1String(kReadOnlyBox));
        box->setAccessibleName(box->text());
        box->setChecked(*read_only);
        if (auto* grid = qobject_cast<QGridLayout*>(dlg->layout())) grid->addWidget(box, grid->rowCount(), 0, 1, -1);
    }
    return dlg;
}

std::string file_dialog_choice(const QFileDialog& dlg, bool* read_only) {
    if (dlg.result() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    if (auto* box = dlg.findChild<QCheckBox*>(QLatin1String(kReadOnlyBox)); box && read_only) *read_only = box->isChecked();
    return from_qstring(dlg.selectedFiles().first());
}

std::string file_dialog(WINDOW* owner, const std::string& caption, const std::string& initial,
                        const std::vector<FileFilter>& filters, int filter_index, bool save, bool* read_only,
                        bool ask_overwrite) {
    if (save) read_only = nullptr;
    if (g_file_answerer) {
        const FileDialogStart start = file_dialog_start(initial);
        return g_file_answerer(
            FileRequest{caption, initial, start.folder, start.name, filters, filter_index, save, read_only});
    }
    std::string answer;
    if (next_seam_answer("KORVAN_FILEANSWER", &answer)) {
        static const std::string ticked = "readonly:";
        if (answer.compare(0, ticked.size(), ticked) == 0) {
            answer.erase(0, ticked.size());
            if (read_only) *read_only = true;
        }
        return utf8_to_cp1252(answer);
    }
    // While the program ends no new dialog holds it up: cancelled.
    if (!screen_available() || gui::quitting()) return {};
    auto dlg = build_file_dialog(owner, caption, initial, filters, filter_index, save, read_only, ask_overwrite);
    gui::run_modal(*dlg);
    return file_dialog_choice(*dlg, read_only);
}

bool OPENDIALOG::SHOW() {
    auto owner = std::dynamic_pointer_cast<WINDOW>(owner_.lock());
    std::string initial = initial_;
    if (!directory_.empty()) {
        initial = directory_;
        if (initial.back() != '/' && initial.back() != '\\') initial += '/';
        initial += initial_;
    }
    filename_ = file_dialog(owner.get(), caption_, initial, filters_, index_, save_, save_ ? nullptr : &read_only_);
    return !filename_.empty();
}

} // namespace kv
