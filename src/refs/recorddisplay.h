#pragma once
// The two read-only displays of one record: DLGADRANZEIGE shows an
// observer's address, DLGLITANZEIGE a literature source. Each copies seven
// values of the record its server stands on into seven read-only edits when
// it is built and keeps nothing; "OK" ends it. The caller closes the server.
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"

namespace kv {

class DATASERVER;
class SINGLELINEEDIT;

// One row: the label's name and text, the edit's name and the field it shows.
struct DisplayRow {
    const char* label;
    std::string text;
    const char* edit;
    const char* field;
};

class RecordDisplay : public DIALOGWINDOW {
public:
    RecordDisplay(ObjectPtr owner, const std::string& resource, const std::string& caption,
                  const std::vector<DisplayRow>& rows);
    // The edit of a row by its name (null when there is none).
    SINGLELINEEDIT* edit(const std::string& name) const;
    // Ends the dialog with result 1.
    void PSHOK();
    long DISPATCH(EVENT& e) override;

protected:
    // Each row's edit takes the server's field of the row.
    void fill(DATASERVER& server, const std::vector<DisplayRow>& rows);

    std::vector<ControlPtr> all_;
};

class DLGADRANZEIGE_FM : public RecordDisplay {
public:
    explicit DLGADRANZEIGE_FM(ObjectPtr owner);
    const char* class_name() const override { return "DLGADRANZEIGE_FM"; }
};

class DLGADRANZEIGE : public DLGADRANZEIGE_FM {
public:
    // The owner and an address server standing on the address to show.
    DLGADRANZEIGE(ObjectPtr owner, DATASERVER& server);
    const char* class_name() const override { return "DLGADRANZEIGE"; }
};

class DLGLITANZEIGE_FM : public RecordDisplay {
public:
    explicit DLGLITANZEIGE_FM(ObjectPtr owner);
    const char* class_name() const override { return "DLGLITANZEIGE_FM"; }
};

class DLGLITANZEIGE : public DLGLITANZEIGE_FM {
public:
    // The owner and a literature server standing on the source to show.
    DLGLITANZEIGE(ObjectPtr owner, DATASERVER& server);
    const char* class_name() const override { return "DLGLITANZEIGE"; }
};

// DLGADRANZEIGE and DLGLITANZEIGE by name ({owner, server}) with PSHOK (once).
void register_record_display_classes();

} // namespace kv
