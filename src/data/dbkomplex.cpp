/*
 * Opens a find-record table on the plain table server and prepares it for appending numbered
 * records. INIT fills the two order lists first, because INDEXCHECK builds a missing index file
 * from them; INDEXOPEN then attaches that file, and only after that is the highest reference
 * number read. The helper methods return the server itself and do nothing while no table is open,
 * so they can also be called by name from outside INIT.
 */
#include "data/dbkomplex.h"

#include <filesystem>
#include <mutex>

#include "data/fileset.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/order.h"

namespace kv {

namespace {

void register_all() {
    define_class("DBKOMPLEX", "DBSERVER")
        .factory([](const Array& a) -> ObjectPtr {
            // An argument left out becomes NIL, so a call that passes just the file still gives
            // INIT its four values.
            auto arg = [&](std::size_t i) { return i < a.size() ? a[i] : Usual(); };
            auto s = std::make_shared<DBKOMPLEX>();
            s->INIT(arg(0), arg(1), arg(2), arg(3));
            return s;
        })
        .method<DBKOMPLEX>("INDEXCHECK", [](DBKOMPLEX& s, const Array& a) {
            s.INDEXCHECK(a.empty() ? Usual() : a[0]);
            return Usual(s.shared_from_this());
        })
        .method<DBKOMPLEX>("INDEXOPEN", [](DBKOMPLEX& s, const Array& a) {
            s.INDEXOPEN(a.empty() ? Usual() : a[0]);
            return Usual(s.shared_from_this());
        })
        .access<DBKOMPLEX>("LASTCOUNT", [](DBKOMPLEX& s, const Array&) { return s.LASTCOUNT(); })
        .assign<DBKOMPLEX>("LASTCOUNT", [](DBKOMPLEX& s, const Array& a) { return s.LASTCOUNT(a.empty() ? Usual() : a[0]); })
        .access<DBKOMPLEX>("DBMELVOS_DBF_PATH", [](DBKOMPLEX& s, const Array&) { return s.DBMELVOS_DBF_PATH(); })
        .assign<DBKOMPLEX>("DBMELVOS_DBF_PATH", [](DBKOMPLEX& s, const Array& a) {
            s.DBMELVOS_DBF_PATH(a.empty() ? Usual() : a[0]);
            return s.DBMELVOS_DBF_PATH();
        });
}

// Runs while static objects are set up; the once-flag behind it turns a later explicit call into a
// no-op.
const bool registered = (register_dbkomplex_classes(), true);

// Accepts a file spec or a path string; any other value gives an empty name.
std::string base_name_of(const Usual& file) {
    if (auto fs = file.as<kv::FILESPEC>()) return fs->FILENAME();
    if (file.is_string()) return kv::FILESPEC(file.str()).FILENAME();
    return {};
}

} // namespace

void register_dbkomplex_classes() {
    static std::once_flag once;
    std::call_once(once, register_all);
}

std::string DBKOMPLEX::index_file(const Usual& file) const {
    std::string folder = runtime().default_dir;
    // With the default directory "C:\Data" and the table "FUND.DBF" the result is
    // "C:\Data\Index\FUND"; an empty default directory leaves the path relative.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder + "Index\\" + base_name_of(file);
}

bool DBKOMPLEX::INIT(const Usual& file, const Usual& shared, const Usual& read_only, const Usual& driver) {
    KV_ROUTINE("DBKOMPLEX:INIT");
    DBSERVER::INIT(file, shared, read_only, driver);
    // Row i of keys_list_ belongs to row i of orders_list_; INDEXCHECK pairs them by position, so
    // a new order needs an entry in both.
    orders_list_ = Array{Usual(Array{Usual("ReferenzNr"), Usual("REFNR")})};
    keys_list_ = Array{Usual(Array{Usual("REFNR"), key_block(*this, [](DBSERVER& s) { return engine_field(s, "REFNR"); })})};
    // A table that did not open has nothing to index or count.
    if (!USED()) return false;
    INDEXCHECK(file);
    INDEXOPEN(file);
    lastcount_ = highest_refnr(*this);
    SETORDER(Usual("REFNR"));
    GOTOP();
    return true;
}

DBKOMPLEX& DBKOMPLEX::INDEXCHECK(const Usual& file) {
    KV_ROUTINE("DBKOMPLEX:INDEXCHECK");
    if (!USED()) return *this;
    const std::string name = index_file(file);
    const std::string cdx = name + ".CDX";
    if (file_exists(cdx)) {
        const auto path = resolve_path(cdx);
        // An index file of the set's own server holds "REFNR"; one that does
        // not (or was built for another table) is replaced unless it is in use.
        if (xbase::index_file_usable(path, table(), {"REFNR"}) || xbase::file_in_use(path)) return *this;
        // If the old file cannot be deleted, no new one is built, and INDEXOPEN decides for itself
        // whether the old one can be attached.
        if (!xbase::delete_file(path)) return *this;
    }
    // The error code overload keeps a folder that cannot be created from throwing here.
    std::error_code ec;
    std::filesystem::create_directories(resolve_path(name).parent_path(), ec);
    // All orders in one pass over the table.
    std::vector<std::array<Usual, 3>> rows;
    for (const Usual& row : orders_list_) {
        // The position comes from the element's address, which works only while row is a reference
        // into orders_list_; a copy would break it.
        const std::size_t i = static_cast<std::size_t>(&row - orders_list_.data());
        const Array& o = *row.array();
        const Array& k = *keys_list_[i].array();
        rows.push_back({o[1], k[0], Usual()});
    }
    create_orders(Usual(name), rows);
    CLEARINDEX();
    return *this;
}

DBKOMPLEX& DBKOMPLEX::INDEXOPEN(const Usual& file) {
    KV_ROUTINE("DBKOMPLEX:INDEXOPEN");
    if (!USED()) return *this;
    // This test names no tag, unlike the one in INDEXCHECK, so a file kept there because it was in
    // use can still be attached without "REFNR".
    const std::string cdx = index_file(file) + ".CDX";
    // A file that cannot serve this table would only raise an error here.
    if (!xbase::index_file_usable(resolve_path(cdx), table())) return *this;
    SETINDEX(Usual(index_file(file)));
    return *this;
}

} // namespace kv
