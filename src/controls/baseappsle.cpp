/*
 * Fills a single-line edit from a table field, takes the typing and writes the text back. Linking
 * a server or calling SETEDITFORMAT leads to VALUE__, which stores the undo value, sets the kind
 * and shows the text; GATHER__ turns that text into a value again by the type of the field spec.
 * DISPATCH offers characters to the numeric entry, which works on the edit through the host
 * methods, and leaves the rest to the platform edit. These paths share kind_, edit_picture_ and
 * OAPPFIELDSPEC, so a change of format has to end in SCATTER__, as it does in SETEDITFORMAT.
 */
#include "controls/baseappsle.h"

#include <QLineEdit>

#include "core/commanderrors.h"
#include "forms/appdatawindow.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/statusbar.h"
#include "platform/runtime/date.h"
#include "platform/runtime/text.h"
#include "platform/runtime/transform.h"

namespace kv {

namespace {

// The symbols are built once and handed out by reference. A name outside the first four gives
// FLOAT.
const Symbol& kind(const char* name) {
    static const Symbol string_kind("STRING"), logic_kind("LOGIC"), date_kind("DATE"), numeric_kind("NUMERIC"),
        float_kind("FLOAT");
    const std::string n(name);
    if (n == "STRING") return string_kind;
    if (n == "LOGIC") return logic_kind;
    if (n == "DATE") return date_kind;
    if (n == "NUMERIC") return numeric_kind;
    return float_kind;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool numeric_picture(const std::string& p) { return starts_with(p, "9") || starts_with(p, "@E"); }

// A field spec given another type, length and decimals; its rules stay.
void reshape(FIELDSPEC& fs, const std::string& type, long length, long decimals) {
    fs.SETTYPE(type);
    fs.SETLENGTH(length);
    fs.DECIMALS(decimals);
}

// A ready label passes through, a string fills both text parts of a new nameless label, and
// anything else gives null.
HyperLabelPtr message_label(const Usual& message) {
    if (auto hl = message.as<HYPERLABEL>()) return hl;
    if (message.is_string()) return make_hyperlabel("", message.str(), message.str());
    return nullptr;
}

// The empty value of a value type; NIL for an unknown one.
Usual empty_of(const std::string& type) {
    if (type == "C" || type == "M") return Usual(std::string());
    if (type == "N") return Usual(0L);
    if (type == "L") return Usual(false);
    if (type == "D") return Usual(Date());
    return Usual();
}

// The shown text as a number: with decimals the separator stands d+1 places from the end.
double number_of_text(std::string t, long decimals) {
    // The separator is recognised by its place, not by a locale. With 2 decimals "1.234,56" has a
    // comma at 8 - 2 - 1 = 5 and is read the European way; "1,234.56" has a point there and just
    // loses its commas. The text must therefore end in exactly the given number of decimals.
    t = ALLTRIM(t);
    auto drop = [&](char c) { t.erase(std::remove(t.begin(), t.end(), c), t.end()); };
    if (decimals > 0) {
        const long at = static_cast<long>(t.size()) - decimals - 1;
        const char sep = at >= 0 ? t[static_cast<std::size_t>(at)] : '.';
        if (sep != '.') {
            drop('.');
            // Dropping the points shortened the text, so the place is worked out again: in
            // "1234,56" it is 7 - 2 - 1 = 4, and the comma there becomes the point that VAL reads.
            const long again = static_cast<long>(t.size()) - decimals - 1;
            if (again >= 0) t[static_cast<std::size_t>(again)] = '.';
        } else {
            drop(',');
        }
    } else {
        // Without decimals a point can only group thousands: "1.234" becomes 1234.
        drop('.');
    }
    return VAL(t);
}

bool logic_of_text(const std::string& text) {
    // Only the beginning counts, in either case and after trimming, so "yes" and ".t." are true.
    // Anything else, an empty text included, is false.
    const std::string u = UPPER(ALLTRIM(text));
    return starts_with(u, "T") || starts_with(u, ".T.") || starts_with(u, "Y") || starts_with(u, "J");
}

} // namespace

// The length counts the decimal point, so 10, 2 leaves nine digits. Groups of ",999" go in front
// of ".99" until at least nine nines stand there, which happens at 11. The two too many are then
// cut from the front: "999,999,999.99" becomes "9,999,999.99".
std::string european_picture(long n, long d) {
    std::string p;
    if (d > 0) {
        p = "." + std::string(static_cast<std::size_t>(d), '9');
        --n;
    }
    auto nines = [&] { return static_cast<long>(std::count(p.begin(), p.end(), '9')); };
    while (nines() < n) p = ",999" + p;
    // The group added last begins with a comma that would stand before the first digit.
    if (!p.empty()) p.erase(0, 1);
    const long surplus = nines() - n;
    if (surplus > 0) p.erase(0, static_cast<std::size_t>(std::min<long>(surplus, static_cast<long>(p.size()))));
    return "@E " + p;
}

BASEAPPSLE::BASEAPPSLE(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const HyperLabelPtr& hl)
    : FormControl<SINGLELINEEDIT>(owner, id, origin, size,
                                  style ? style : static_cast<long>(WS_CHILD | 0x04000000L | ES_AUTOHSCROLL), hl) {
    // The form's setting is copied at creation; dialog_code answers from this copy.
    visit_form(owner, [&](auto& form) { selected_sle_ = form.SELECTEDSLE(); });
    // Stays null when the frame is no shell window, which follow_insert_toggle tests for.
    if (auto shell = std::dynamic_pointer_cast<SHELLWINDOW>(GETFRAMEWIN())) OSTATUSBAR = shell->STATUSBAR();
}

ObjectPtr BASEAPPSLE::GETFRAMEWIN() const {
    if (ObjectPtr frame = FRAMEWINDOWOBJECT()) return frame;
    for (ObjectPtr o = OWNER(); o;) {
        if (std::dynamic_pointer_cast<SHELLWINDOW>(o)) return o;
        auto w = std::dynamic_pointer_cast<WINDOW>(o);
        // An owner that is no window has no OWNER to follow, so the search ends with null.
        if (!w) break;
        o = w->OWNER();
    }
    return nullptr;
}

// ---- field spec and picture

FieldSpecPtr BASEAPPSLE::FIELDSPEC() const {
    // OAPPFIELDSPEC is set for other types too, but only a numeric one is answered from here,
    // because FIELDSPEC(fs) does not hand that one to the platform edit.
    if (OAPPFIELDSPEC && OAPPFIELDSPEC->VALTYPE() == "N") return OAPPFIELDSPEC;
    return CONTROL::FIELDSPEC();
}

void BASEAPPSLE::FIELDSPEC(FieldSpecPtr fs) {
    if (!fs) {
        OAPPFIELDSPEC = nullptr;
        SINGLELINEEDIT::FIELDSPEC(nullptr);
        return;
    }
    // A picture set earlier wins over the one the new spec brings.
    const std::string picture = edit_picture_.empty() ? fs->PICTURE() : std::string();
    // The edit keeps a copy because SETEDITFORMAT reshapes its spec later, and that must not
    // change the spec the caller passed in.
    FieldSpecPtr copy = FIELDSPECFROMCONTROL(*fs);
    if (!copy) copy = std::make_shared<kv::FIELDSPEC>(*fs);
    OAPPFIELDSPEC = copy;
    if (fs->VALTYPE() == "N") {
        // Numbers are shown and checked by the edit alone.
        if (!picture.empty()) edit_picture_ = picture;
        return;
    }
    SINGLELINEEDIT::FIELDSPEC(copy);
    if (!picture.empty()) PICTURE(picture);
}

std::string BASEAPPSLE::PICTURE() const { return edit_picture_.empty() ? SINGLELINEEDIT::PICTURE() : edit_picture_; }

void BASEAPPSLE::PICTURE(const std::string& picture) {
    edit_picture_ = picture;
    // A numeric picture is kept in edit_picture_ alone, where the numeric entry reads it through
    // CEDITPICTURE.
    if (!numeric_picture(picture)) SINGLELINEEDIT::PICTURE(picture);
}

// With a spec present, an argument that is NIL or of the wrong type leaves its part as it is.
// Without one a new spec is built, with type C, length 10 and no decimals as defaults. Either way
// SCATTER__ finally shows the value in the new format.
BASEAPPSLE& BASEAPPSLE::SETEDITFORMAT(const Usual& type_in, const Usual& length, const Usual& decimals,
                                      const Usual& picture_in, const Usual& validation, const Usual& required,
                                      const Usual& server) {
    std::string type = type_in.is_string() ? UPPER(type_in.str()) : std::string();
    std::string picture = picture_in.is_string() ? UPPER(picture_in.str()) : std::string();
    if (FieldSpecPtr fs = FIELDSPEC()) {
        // The search alone would also accept an empty string or a run such as "ND", so the size is
        // tested too.
        const bool known_type = !type.empty() && std::string("CNDL").find(type) != std::string::npos && type.size() == 1;
        reshape(*fs, known_type ? type : fs->TYPE(), length.is_number() ? static_cast<long>(length.integer()) : fs->LENGTH(),
                decimals.is_number() ? static_cast<long>(decimals.integer()) : fs->DECIMALS());
        if (picture_in.is_string()) {
            if (fs->VALTYPE() == "N" && starts_with(picture, "@E")) {
                // A bare "@E" names no digits. They come from the length and decimals of the spec,
                // so this has to follow reshape.
                if (ALLTRIM(picture.substr(2)).empty()) picture = european_picture(fs->LENGTH(), fs->DECIMALS());
                edit_picture_ = picture;
            } else {
                PICTURE(picture);
            }
        }
        if (validation.is_block()) fs->SETVALIDATION(validation);
        if (required.is_logic()) fs->SETREQUIRED(required.logic());
        // The reshaped spec is handed on again: a number's stays the edit's alone.
        FIELDSPEC(fs);
    } else {
        if (type.size() != 1 || std::string("CNDL").find(type) == std::string::npos) type = "C";
        const long len = length.is_number() ? static_cast<long>(length.integer()) : 10;
        const long dec = decimals.is_number() ? static_cast<long>(decimals.integer()) : 0;
        // field_symbol takes the field's name from the spec's label, so a control without a label
        // first gets one with its own name.
        if (!HYPERLABEL()) HYPERLABEL(make_hyperlabel(NAMESYM().name(), "", ""));
        auto spec = std::make_shared<kv::FIELDSPEC>(HYPERLABEL(), type, len, dec);
        if (type == "N" && picture == "@E") picture = european_picture(len, dec);
        spec->PICTURE(picture);
        if (validation.is_block()) spec->SETVALIDATION(validation);
        if (required.is_logic()) spec->SETREQUIRED(required.logic());
        FIELDSPEC(spec);
    }
    if (SERVER() && field_position() > 0) {
        // Server and position are read before UNLINK__ ends the link they come from.
        auto s = SERVER();
        const long pos = field_position();
        UNLINK__();
        LINKDF(s, pos);
    } else if (auto ds = server.as<DATASERVER>()) {
        // The server argument counts only while no field is linked, and a server without this
        // field is passed over.
        const long pos = ds->FIELDPOS(Usual(field_symbol()));
        if (pos > 0) LINKDF(ds, pos);
    }
    SCATTER__();
    return *this;
}

// Answers the flag as it was before the call. Without a spec or a logic nothing is set and the
// answer is false.
bool BASEAPPSLE::SETREQUIRED(const Usual& on, const Usual& message) {
    FieldSpecPtr fs = FIELDSPEC();
    if (!fs || !on.is_logic()) return false;
    const bool before = fs->REQUIRED();
    fs->SETREQUIRED(on.logic(), message_label(message));
    return before;
}

// Answers the validation in force before the call, so a call without a block only reads it.
// Without a spec the answer is NIL.
Usual BASEAPPSLE::SETVALIDATION(const Usual& block, const Usual& message) {
    FieldSpecPtr fs = FIELDSPEC();
    if (!fs) return Usual();
    const Usual before = fs->VALIDATION();
    if (block.is_block()) fs->SETVALIDATION(block, message_label(message));
    return before;
}

// ---- values and the field

Symbol BASEAPPSLE::field_symbol() const {
    // The label of the spec names the field, so the control may have another name; its own name is
    // the fallback.
    if (FieldSpecPtr fs = FIELDSPEC(); fs && fs->HYPERLABEL()) return fs->HYPERLABEL()->NAMESYM();
    return NAMESYM();
}

// Reads kind_, so VALUE__ sets the kind of a text, logic or date before calling this.
void BASEAPPSLE::follow_insert_toggle() {
    const bool on = insert_toggled();
    if (OSTATUSBAR) OSTATUSBAR->INSERTMODE(on);
    if (kind_ == kind("STRING")) OVERWRITE(on ? OVERWRITE_NEVER : OVERWRITE_ALWAYS);
}

void BASEAPPSLE::VALUE__(const Usual& v) {
    // Each call moves the undo point, since UNDO passes UORGVALUE back in here.
    UORGVALUE = v;
    if (v.is_string()) kind_ = kind("STRING");
    else if (v.is_logic()) kind_ = kind("LOGIC");
    else if (v.is_date()) kind_ = kind("DATE");
    follow_insert_toggle();
    // A number is formatted here only when a spec or a picture says how. Otherwise the platform
    // edit shows it and kind_ stays as it was.
    if (!v.is_number() || (!OAPPFIELDSPEC && edit_picture_.empty())) {
        SINGLELINEEDIT::VALUE(v);
        return;
    }
    kind_ = kind("NUMERIC");
    if (OAPPFIELDSPEC && edit_picture_.empty()) {
        // Builds a plain picture from the spec: length 8 with 2 decimals gives eight nines, and
        // the one at 8 - 2 - 1 = 5 becomes the point, "99999.99". A length of 0 still gives one
        // nine.
        const long len = OAPPFIELDSPEC->LENGTH(), dec = OAPPFIELDSPEC->DECIMALS();
        edit_picture_ = std::string(static_cast<std::size_t>(std::max(len, 1L)), '9');
        if (dec > 0 && len - dec - 1 >= 0) edit_picture_[static_cast<std::size_t>(len - dec - 1)] = '.';
    } else if (!OAPPFIELDSPEC) {
        // Decimals: the "9" after the picture's point.
        const auto point = edit_picture_.find('.');
        const long dec = point == std::string::npos ? 0 : COUNTOCCURRENCES("9", edit_picture_.substr(point + 1));
        OAPPFIELDSPEC = std::make_shared<kv::FIELDSPEC>(make_hyperlabel(NAMESYM().name()), "N",
                                                        COUNTOCCURRENCES("9", edit_picture_), dec);
    }
    if (OAPPFIELDSPEC && OAPPFIELDSPEC->DECIMALS() > 0) kind_ = kind("FLOAT");
    // The picture shapes only the text; value_ keeps the number as it was given.
    APPTEXTVALUE(TRANSFORM(v.num(), edit_picture_));
    value_ = v;
}

void BASEAPPSLE::APPTEXTVALUE(const std::string& text) {
    // Our TRANSFORM writes "@E" itself, without the process locale: no switch of the international settings.
    SINGLELINEEDIT::TEXTVALUE(text);
}

void BASEAPPSLE::SERVER(std::shared_ptr<DATASERVER> server) {
    if (!server) {
        SINGLELINEEDIT::SERVER(nullptr);
        return;
    }
    const long pos = server->FIELDPOS(Usual(field_symbol()));
    // A server without the field changes nothing: the former link and value stay.
    if (pos <= 0) return;
    LINKDF(server, pos);
    VALUE(server->FIELDGET(Usual(pos)));
}

void BASEAPPSLE::SCATTER__() {
    FieldSpecPtr fs = FIELDSPEC();
    // Dates show with their century.
    if (fs && fs->VALTYPE() == "D" && fs->LENGTH() != 10) reshape(*fs, fs->TYPE(), 10, fs->DECIMALS());
    if (const auto server = SERVER()) {
        const Usual v = server->FIELDGET(Usual(field_symbol()));
        VALUE__(v);
    } else {
        const Usual v = VALUE();
        if (fs) {
            // A NIL is shown as the empty value of its type. VALUE__ stores that as the undo
            // value, so the NIL is put back afterwards.
            const Usual shown = v.is_nil() ? empty_of(fs->VALTYPE()) : v;
            VALUE__(shown);
            UORGVALUE = v;
        }
    }
    // Filling the edit is no change by the user; with the flag left on, GATHER__ would write the
    // value back.
    VALUECHANGED(false);
    LMODIFIED(false);
}

bool BASEAPPSLE::GATHER__() {
    const auto server = SERVER();
    // Having nothing to write counts as success. False means that the record could not be locked
    // or that COMMIT failed.
    if (!server || !changed_) return true;
    auto* db = dynamic_cast<DBSERVER*>(server.get());
    long locked = 0;
    // A lock already held belongs to the caller: locked stays 0, and COMMIT and UNLOCK are left to
    // the caller. Only a lock taken here is released here. A server that is no DBSERVER is written
    // without this locking.
    if (db && !ISRECORDLOCKED(*db)) {
        if (!LOCKRECORDWITHRETRY(*db, true, false)) return false;
        locked = db->RECNO();
    }
    const Symbol field = field_symbol();
    if (FieldSpecPtr fs = FIELDSPEC()) {
        const std::string text = CURRENTTEXT();
        const std::string type = fs->VALTYPE();
        Usual value(text);
        if (type == "D") value = Usual(CTOD(ALLTRIM(text)));
        else if (type == "N") value = Usual(number_of_text(text, fs->DECIMALS()));
        else if (type == "L") value = Usual(logic_of_text(text));
        server->FIELDPUT(Usual(field), value);
        MODIFIED(false);
        VALUECHANGED(false);
    } else {
        server->FIELDPUT(Usual(field), VALUE());
    }
    if (locked) {
        // A field the table cannot take is said in one box; the text stays for the next write.
        CommandErrors errors(owner(), "Speichern");
        const bool written = db->COMMIT();
        // Released after a failed COMMIT as well, so the record does not stay locked.
        db->UNLOCK(Usual(locked));
        if (!written) {
            MODIFIED(true);
            return false;
        }
    }
    return true;
}

// ---- events

void BASEAPPSLE::tell_owner() {
    WINDOW* o = owner();
    if (o && has_method(*o, "EDITMODIFIED")) send(*o, "EDITMODIFIED", {Usual(weak_from_this().lock())});
}

long BASEAPPSLE::DISPATCH(EVENT& e) {
    const unsigned msg = e.MESSAGE();
    const unsigned long key = e.WPARAM();
    // The result goes out both as the return value and in EVENTRETURNVALUE.
    auto answer = [&](long r) {
        EVENTRETURNVALUE = r;
        return r;
    };
    if (help_request(e)) return 1;
    // Return and Tab put no character into the edit. They act on key-up through
    // CONTROLKEYNAVIGATION, and when that declines, the key-up goes on to the base.
    if (msg == WM_CHAR && (key == VK_RETURN || key == VK_TAB)) return answer(1);
    if (msg == WM_KEYUP && (key == VK_RETURN || key == VK_TAB) && CONTROLKEYNAVIGATION(*this, e)) return answer(1);
    if (msg == WM_CHAR && key == VK_BACK) {
        // Backspace acts once: at key-down when the numeric entry took it, else as the edit does.
        if (backspace_taken_) {
            backspace_taken_ = false;
            return answer(1);
        }
        return FormControl<SINGLELINEEDIT>::DISPATCH(e);
    }
    if (msg == WM_CHAR && key >= 32 && key != 127) {
        // A result above 0 means the numeric entry took the character. Otherwise the base gets it
        // at the end of this method; the owner is told in both cases.
        const long r = TRANSVALUEADD(static_cast<unsigned char>(key));
        tell_owner();
        if (r > 0) return answer(r);
    }
    if (msg == WM_KEYDOWN && (key == VK_DELETE || key == VK_BACK)) {
        // Cleared on each such key-down, so a mark left by a Backspace whose WM_CHAR did not
        // arrive cannot swallow a later one.
        backspace_taken_ = false;
        // For these kinds the platform edit does the deleting. Numbers, and an edit that has no
        // kind yet, are offered to TRANSVALUEDEL first.
        const bool text_kind = kind_ == kind("STRING") || kind_ == kind("LOGIC") || kind_ == kind("DATE");
        if (text_kind) {
            tell_owner();
        } else if (const long r = TRANSVALUEDEL(static_cast<unsigned>(key)); r > 0) {
            backspace_taken_ = key == VK_BACK;
            tell_owner();
            return answer(r);
        }
    }
    return FormControl<SINGLELINEEDIT>::DISPATCH(e);
}

void BASEAPPSLE::KEYDOWN(KEYEVENT& e) {
    // Answered here and kept from the base, so the edit goes back to UORGVALUE and not through
    // undo steps of the platform edit.
    if (e.ctrl && e.KEYCODE() == 90) {
        UNDO();
        EVENTRETURNVALUE = 1;
        return;
    }
    FormControl<SINGLELINEEDIT>::KEYDOWN(e);
    if (e.KEYCODE() == 45) follow_insert_toggle();
}

void BASEAPPSLE::KEYUP(KEYEVENT& e) {
    // Cleared before the base handles the key, so whatever that sets off finds no last control.
    if (auto* dw = dynamic_cast<APPDATAWINDOW*>(owner())) dw->OLASTCTRL = nullptr;
    FormControl<SINGLELINEEDIT>::KEYUP(e);
}

// ---- the numeric entry's host

long BASEAPPSLE::selection_start() const {
    const QLineEdit* e = edit();
    if (!e) return 0;
    // Without a selection, start and end both give the caret, which the numeric entry sees as an
    // empty range.
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

long BASEAPPSLE::selection_end() const {
    const QLineEdit* e = edit();
    if (!e) return 0;
    return e->hasSelectedText() ? e->selectionEnd() : e->cursorPosition();
}

void BASEAPPSLE::set_caret(long pos) {
    if (QLineEdit* e = edit()) e->setCursorPosition(static_cast<int>(pos));
}

bool BASEAPPSLE::insert_toggle() const { return insert_toggled(); }
bool BASEAPPSLE::ctrl_down() const { return key_down(VK_CONTROL); }
// The qualifier is needed: without it the method would call itself without end.
void BASEAPPSLE::FRAMEWORKBEEP() { kv::FRAMEWORKBEEP(); }

// ---- APPSLEDIT

void APPSLEDIT::SETFOCUS() {
    WINDOW* o = owner();
    // The flag is set before the focus moves, so it already stands when focus handling runs. It is
    // set only while Return is held down, and owners without such a member are passed over.
    if (o && ENABLERETURNKEY() && key_down(VK_RETURN) && has_assign(*o, "__LNORETURNEVAL"))
        ivar_put(*o, "__LNORETURNEVAL", Usual(true));
    BASEAPPSLE::SETFOCUS();
}

void APPSLEDIT::FOCUSCHANGE(EVENT& e) {
    // The colour is set before the base reacts; a message other than WM_SETFOCUS counts as losing
    // the focus.
    CONTROLFOCUSCOLOUR(e.MESSAGE() == WM_SETFOCUS, *this);
    BASEAPPSLE::FOCUSCHANGE(e);
}

} // namespace kv
