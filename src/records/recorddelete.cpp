#include "records/recorddelete.h"

#include "data/mydbserver.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/text.h"

namespace kv {

bool delete_find_record_asked(WINDOW* owner, MYDBSERVER& server) {
    const std::string code = ALLTRIM(server.FIELDGET(Usual("ART")).str());
    return message_box(owner, "Löschen"_cp, "Eintrag: " + code + " wirklich löschen ?"_cp,
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == BOXREPLY_YES;
}

bool delete_find_record(MYDBSERVER& server, bool birds, const std::function<std::shared_ptr<MYDBSERVER>()>& nest) {
    const long shown = server.RECNO();
    server.SKIP(-1);
    const long noted = server.RECNO();
    const bool first = server.BOF();
    server.GOTO(shown);
    const long refnr = static_cast<long>(server.FIELDGET(Usual("REFNR")).integer());
    // The find and its nest card go as one: a card that cannot be deleted
    // puts the find back.
    const std::function<bool()> card = [&] {
        auto cards = nest();
        if (!cards) return true;
        const long order = cards->INDEXORD();
        cards->SETORDER(Usual("REFNR"));
        const bool gone = !(cards->SEEK(Usual(refnr), Usual(false)) && cards->FOUND()) || cards->DELETE_();
        cards->SETORDER(Usual(order));
        return gone;
    };
    const bool deleted = server.delete_with(refnr != 0 && birds ? card : std::function<bool()>());
    // A record that is still there stays the one shown.
    if (!deleted) {
        server.GOTO(shown);
        return false;
    }
    if (first) server.SKIP(1);
    else server.GOTO(noted);
    return true;
}

} // namespace kv
