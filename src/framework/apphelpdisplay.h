#pragma once
// The help display that keeps its topics as records of a table (a key field
// and a text field): a topic is shown, and on an editable display written,
// through the memo editor. Given the name of an ordinary help file instead,
// it shows that file's pages through the library's help display.
#include <memory>
#include <string>
#include <vector>

#include "platform/help/helpdisplay.h"
#include "platform/runtime/usual.h"

namespace kv {

class DBSERVER;

class APPHELPDISPLAY : public HELPDISPLAY {
public:
    // source: {table file, index file}, {dictionary, alias}, a table server,
    // or a help file name; an array of fewer than two elements makes a
    // display that never shows anything.
    explicit APPHELPDISPLAY(const Usual& source, const Usual& key_field = Usual(), const Usual& text_field = Usual(),
                            const Usual& editable = Usual());
    ~APPHELPDISPLAY() override;
    const char* class_name() const override { return "APPHELPDISPLAY"; }

    // The key is a string or a symbol; it is sought and stored in upper case.
    APPHELPDISPLAY& SHOW(const Usual& key);
    void BUTTONCAPTION(const Array& captions);
    std::shared_ptr<DBSERVER> HELPSERVER() const { return server_; }
    void DESTROY() override;

    bool file_mode() const { return file_mode_; }
    bool editable() const { return editable_; }
    const std::vector<std::string>& button_captions() const { return captions_; }

private:
    static std::string library_file(const Usual& source);
    bool open_server();

    std::shared_ptr<DBSERVER> server_;
    Symbol key_field_, text_field_;
    bool editable_ = false;
    bool file_mode_ = false;
    bool busy_ = false;
    std::vector<std::string> captions_ = std::vector<std::string>(4);
    ObjectPtr dictionary_;
    Symbol alias_;
    std::string table_file_, index_file_;
};

// Appends a record, locks it, writes the fields ({field, value} pairs),
// commits and unlocks it. FALSE when the append or the lock failed.
bool APPENDFIELDSLOCKED(DBSERVER& server, const Array& fields, bool ask);
// Writes the fields into the current record (at the end of the table into a
// new one) under a record lock and commits; a lock the caller held stays.
bool WRITEFIELDSLOCKED(DBSERVER& server, const Array& fields);

// Registers APPHELPDISPLAY by name.
void register_framework_help_classes();

} // namespace kv
