/*
 * Opens a table from settings that may be preset, then binds field specs, index files and a
 * starting order to it. INIT merges its arguments into the members, opens through MYDBSERVER, and
 * binds the rest only when STATUS() reports nothing. define_designer_class makes such a server
 * class known by name, with access to its settings and to each listed field through FIELDGET and
 * FIELDPUT.
 */
#include "data/designerserver.h"

#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"

namespace kv {

DesignerServer::DesignerServer(std::string designer_class, std::string label_text, std::string default_file)
    : designer_class_(UPPER(designer_class)), label_text_(std::move(label_text)), cname_(std::move(default_file)) {}

Array DesignerServer::FIELDDESC() const {
    Array rows;
    // INIT reads these rows by position: symbol, name, spec. Specs are made anew on each call, so
    // two servers never share one through here.
    for (const FieldSpecDef* d : field_defs())
        rows.emplace_back(Array{Usual(Symbol(d->field)), Usual(d->field), Usual(make_field_spec(*d))});
    return rows;
}

bool DesignerServer::INIT(const Usual& file, const Usual& shared, const Usual& read_only, const Usual& driver) {
    // The frame gets a bare character pointer, so the string is a named local declared before it
    // and outlives it.
    const std::string routine = designer_class_ + ":INIT";
    CallFrame kv_call_frame_(routine.c_str(), __LINE__);
    // An argument of another type, NIL included, leaves the preset member as it is.
    if (file.is_string()) cname_ = file.str();
    // A logic argument wins, then a preset logic value; with neither, the runtime's exclusive
    // setting decides, so exclusive on gives false here.
    if (shared.is_logic()) lsharedmode_ = shared;
    else if (!lsharedmode_.is_logic()) lsharedmode_ = Usual(!runtime().exclusive);
    if (read_only.is_logic()) lreadonlymode_ = read_only.logic();
    if (driver.is_string() || driver.is_array()) xdriver_ = driver;
    // Called after the merge and before the open, so a setting changed here still takes effect.
    pre_init();

    auto spec = std::make_shared<kv::FILESPEC>(cname_);
    MYDBSERVER::INIT(Usual(spec), lsharedmode_, Usual(lreadonlymode_), xdriver_, Usual());
    HYPERLABEL(make_hyperlabel(designer_class_, label_text_, label_text_, label_text_));

    if (!STATUS()) {
        for (const auto& row : FIELDDESC()) {
            const Array& r = *row.array();
            // A field the table lacks gets no spec; the others are still attached.
            const long pos = FIELDPOS(r[1]);
            if (pos > 0) SETDATAFIELD(pos, std::make_shared<kv::DATAFIELD>(r[0].symbol(), r[2].as<kv::FIELDSPEC>()));
        }
        for (const auto& row : INDEXLIST()) {
            const Array& r = *row.array();
            // The row's own folder goes before cdbfpath_. Folder "DATA" and file "ART.NTX" give
            // "DATA\ART.NTX"; with no folder at all the bare file name is used.
            std::string folder = r.size() > 1 && !r[1].str().empty() ? r[1].str() : cdbfpath_;
            if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
            SETINDEX(Usual(folder + r[0].str()));
        }
        // The order is picked once the listed index files are set, and GOTOP follows so that the
        // server starts at the top of that order. With 0 no order is chosen here.
        if (norder_ > 0) SETORDER(Usual(norder_));
        GOTOP();
    }
    // Reached after a failed open too, so it must not count on an open table.
    post_init();
    return !STATUS();
}

ClassDef& define_designer_class(std::string_view name, const std::vector<const FieldSpecDef*>& fields) {
    ClassDef& c = define_class(name, "MYDBSERVER");
    c.access<DesignerServer>("CDBFPATH", [](DesignerServer& s, const Array&) { return s.CDBFPATH(); })
        .assign<DesignerServer>("CDBFPATH", [](DesignerServer& s, const Array& a) { s.CDBFPATH(a.empty() ? std::string() : a[0].str()); return s.CDBFPATH(); })
        .access<DesignerServer>("CNAME", [](DesignerServer& s, const Array&) { return s.CNAME(); })
        .assign<DesignerServer>("CNAME", [](DesignerServer& s, const Array& a) { s.CNAME(a.empty() ? std::string() : a[0].str()); return s.CNAME(); })
        .access<DesignerServer>("XDRIVER", [](DesignerServer& s, const Array&) { return s.XDRIVER(); })
        .assign<DesignerServer>("XDRIVER", [](DesignerServer& s, const Array& a) { s.XDRIVER(a.empty() ? Usual() : a[0]); return s.XDRIVER(); })
        .access<DesignerServer>("LREADONLYMODE", [](DesignerServer& s, const Array&) { return s.LREADONLYMODE(); })
        .assign<DesignerServer>("LREADONLYMODE", [](DesignerServer& s, const Array& a) { s.LREADONLYMODE(!a.empty() && a[0].logic()); return s.LREADONLYMODE(); })
        .access<DesignerServer>("LSHAREDMODE", [](DesignerServer& s, const Array&) { return s.LSHAREDMODE(); })
        .assign<DesignerServer>("LSHAREDMODE", [](DesignerServer& s, const Array& a) { s.LSHAREDMODE(a.empty() ? Usual() : a[0]); return s.LSHAREDMODE(); })
        .access<DesignerServer>("NORDER", [](DesignerServer& s, const Array&) { return s.NORDER(); })
        .assign<DesignerServer>("NORDER", [](DesignerServer& s, const Array& a) { s.NORDER(a.empty() ? 0L : static_cast<long>(a[0].integer())); return s.NORDER(); })
        .access<DesignerServer>("FIELDDESC", [](DesignerServer& s, const Array&) { return Usual(s.FIELDDESC()); })
        .access<DesignerServer>("INDEXLIST", [](DesignerServer& s, const Array&) { return Usual(s.INDEXLIST()); });
    for (const FieldSpecDef* d : fields) {
        register_field_spec_class(*d);
        const Symbol sym(d->field);
        // The symbol is captured by value, which gives every accessor its own field name after the
        // loop has moved on.
        c.access<DesignerServer>(d->field, [sym](DesignerServer& s, const Array&) { return s.FIELDGET(Usual(sym)); });
        c.assign<DesignerServer>(d->field, [sym](DesignerServer& s, const Array& a) {
            return s.FIELDPUT(Usual(sym), a.empty() ? Usual() : a[0]);
        });
    }
    return c;
}

} // namespace kv
