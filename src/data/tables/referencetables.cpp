/*
 * Maps the entry numbers of the configured reference tables to field layouts and makes their
 * server classes creatable by name. Entry 4 has its layout written out here, while other numbers
 * are looked up among the code table definitions.
 */
#include "data/tables/referencetables.h"

#include <mutex>

#include "data/indexkeys.h"
#include "data/tables/codelookup.h"
#include "data/tables/dbadressdbf.h"
#include "data/tables/dblegende.h"
#include "data/tables/dbortref.h"
#include "data/tables/tablesupport.h"

namespace kv {

Array reference_table_layout(int n) {
    if (n == 4)
        return layout_array({{"ORT_NAME", "C", 35}, {"ORT_LOCAL", "C", 50}, {"ORT_QUADR", "C", 7}, {"ORT_GK_R", "N", 7},
                             {"ORT_GK_H", "N", 7}, {"ORT_SCHUG", "C", 10}, {"ORT_BIOTOP", "C", 8}, {"ORT_HOEHE", "N", 4},
                             {"ORT_TOL", "C", 1}, {"ORT_KREIS", "C", 3}});
    // The definition whose reflist equals n supplies the layout; a server without a definition is
    // passed over.
    for (const char* server : {"DBVERH", "DBANZSP", "DBBIOTOPE", "DBQUELL", "DBNACHW", "DBSCHUG", "DBSPERR"}) {
        const CodeTableDef* d = code_table_def(server);
        if (d && d->reflist == n) return layout_array(d->layout);
    }
    // An empty array tells the caller that no layout belongs to n.
    return {};
}

void register_reference_table_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The legend key folds umlauts through UMLAUT.
        register_index_key_functions();
        register_code_lookup_classes();
        register_place_classes();
        register_address_literature_classes();
        register_legend_classes();
    });
}

} // namespace kv
