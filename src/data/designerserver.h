#pragma once
// The designer table classes (DBMELVOS_FM and their like): a MYDBSERVER
// with the description of its fields (FIELDDESC: {symbol, name, field spec}
// per field) and the designer variables that decide how the table is opened.
// A designer class derives from DesignerServer, passes its class name, its
// label text and its default file name, and lists its fields; the behaviour
// class sets FIELDARRAY and INDEXARRAY and calls INIT.
#include <string>
#include <vector>

#include "data/designerfieldspec.h"
#include "data/mydbserver.h"

namespace kv {

class ClassDef;

class DesignerServer : public MYDBSERVER {
public:
    DesignerServer(std::string designer_class, std::string label_text, std::string default_file);

    // Designer initialisation: file name text, shared, read-only, driver (text or list).
    bool INIT(const Usual& file, const Usual& shared = Usual(), const Usual& read_only = Usual(),
              const Usual& driver = Usual()) override;

    const std::string& CDBFPATH() const { return cdbfpath_; }
    void CDBFPATH(std::string v) { cdbfpath_ = std::move(v); }
    const std::string& CNAME() const { return cname_; }
    void CNAME(std::string v) { cname_ = std::move(v); }
    const Usual& XDRIVER() const { return xdriver_; }
    void XDRIVER(Usual v) { xdriver_ = std::move(v); }
    bool LREADONLYMODE() const { return lreadonlymode_; }
    void LREADONLYMODE(bool v) { lreadonlymode_ = v; }
    const Usual& LSHAREDMODE() const { return lsharedmode_; }
    void LSHAREDMODE(Usual v) { lsharedmode_ = std::move(v); }
    long NORDER() const { return norder_; }
    void NORDER(long v) { norder_ = v; }

    // A new list per read: {field symbol, field name, new field spec} per field.
    virtual Array FIELDDESC() const;
    // Index files to open: {file name, folder} per row; none in this program.
    virtual Array INDEXLIST() const { return {}; }

    const std::string& designer_class() const { return designer_class_; }

protected:
    // The field-spec classes of the designer class, in FIELDDESC order.
    virtual std::vector<const FieldSpecDef*> field_defs() const { return {}; }
    // The data server's hooks around the initialisation.
    virtual void pre_init() {}
    virtual void post_init() {}

    // The field accessors' reads and writes (buffered while an append is pending).
    Usual field_read(std::string_view field) { return FIELDGET(Usual(Symbol(field))); }
    Usual field_write(std::string_view field, const Usual& v) { return FIELDPUT(Usual(Symbol(field)), v); }

private:
    std::string designer_class_;
    std::string label_text_;
    std::string cdbfpath_;
    std::string cname_;
    Usual xdriver_ = Usual("DBFCDX");
    bool lreadonlymode_ = false;
    Usual lsharedmode_;
    long norder_ = 0;
};

// Registers a designer class by name with its designer variables and one
// read and one write accessor per field (also registers the field-spec classes).
ClassDef& define_designer_class(std::string_view name, const std::vector<const FieldSpecDef*>& fields);

} // namespace kv
