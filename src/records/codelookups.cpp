/*
 * Ties each code-list check to its field, its lookup server and its picker dialog. The table
 * answers what a check or a field needs, while two functions turn the check's name into a freshly
 * made server or picker. Both of these treat the SPERR pair as the last case, so they agree for a
 * name found nowhere in their chains.
 */
#include "records/codelookups.h"

#include "data/tables/codelookup.h"
#include "refs/dlgrefcodes.h"

namespace kv {

namespace {

// Values stand in the order of CodeCheck's fields. The last one chains the form's edits: ANZSPEZ
// leads to VERH, and VERH leads to DATUM.
constexpr CodeCheck kCodeChecks[] = {
    {"ANZSPEZCHECK", "ANZSPEZ", 3, 25, "ANZS_COD", "VERH"},
    {"VERHCHECK", "VERH", 3, 60, "VERH_COD", "DATUM"},
    {"KREISCHECK", "KREIS", 3, 33, "KZ", "HOEHE"},
    {"SCHUCHECK", "SCHU_GEB", 10, 25, "SCHU_COD", "BIOTOP"},
    {"BIOCHECK", "BIOTOP", 8, 130, "BIOCODE", "GK_R"},
    {"NACHWCHECK", "NACHWEIS", 5, 25, "NACH_COD", "QUELLE"},
    {"QUELLCHECK", "QUELLE", 2, 25, "QUEL_COD", "JAHRESBER"},
    {"SPERRCHECK", "SPERR", 3, 50, "SPERR_COD", "DATUM"},
};

} // namespace

// The comparison is exact, so the name must come in upper case. The pointer goes into the constant
// table and is not to be freed.
const CodeCheck* code_check(std::string_view check) {
    for (const CodeCheck& c : kCodeChecks)
        if (check == c.check) return &c;
    return nullptr;
}

const CodeCheck* code_check_of_field(std::string_view field) {
    for (const CodeCheck& c : kCodeChecks)
        if (field == c.field) return &c;
    return nullptr;
}

std::shared_ptr<MYDBSERVER> open_code_lookup(std::string_view check) {
    auto open = [](auto server) -> std::shared_ptr<MYDBSERVER> {
        server->INIT();
        return server;
    };
    if (check == "ANZSPEZCHECK") return open(std::make_shared<DBANZSP>());
    if (check == "VERHCHECK") return open(std::make_shared<DBVERH>());
    if (check == "KREISCHECK") return open(std::make_shared<DBKREIS>());
    if (check == "SCHUCHECK") return open(std::make_shared<DBSCHUG>());
    if (check == "BIOCHECK") return open(std::make_shared<DBBIOTOPE>());
    if (check == "NACHWCHECK") return open(std::make_shared<DBNACHW>());
    if (check == "QUELLCHECK") return open(std::make_shared<DBQUELL>());
    // SPERRCHECK ends here, as does a name not matched above. This server is opened by INIT_FIXED
    // instead of INIT.
    auto sperr = std::make_shared<DBSPERR>();
    sperr->INIT_FIXED();
    return sperr;
}

std::shared_ptr<DLGREFERENZ> make_code_picker(std::string_view check, const ObjectPtr& owner, const Usual& server) {
    if (check == "ANZSPEZCHECK") return make_picker<DLGREFANZSP>(owner, server);
    if (check == "VERHCHECK") return make_picker<DLGREFVERH>(owner, server);
    if (check == "KREISCHECK") return make_picker<DLGREFKREIS>(owner, server);
    if (check == "SCHUCHECK") return make_picker<DLGREFSCHU>(owner, server);
    if (check == "BIOCHECK") return make_picker<DLGREFBIO>(owner, server);
    if (check == "NACHWCHECK") return make_picker<DLGREFNACHW>(owner, server);
    if (check == "QUELLCHECK") return make_picker<DLGREFQUELL>(owner, server);
    return make_picker<DLGREFSPERR>(owner, server);
}

} // namespace kv
