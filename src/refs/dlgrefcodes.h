#pragma once
// The nine pickers of the code lists and the master addresses, and the
// municipality picker (with incremental search): each shows
// the fields of its table in a fixed column order, and its "Index:" button
// toggles the server between order 1 (column 1) and order 2 (column 2).
#include <utility>
#include <vector>

#include "refs/dlgreferenz.h"

namespace kv {

// What tells one code-list picker from another.
struct CodePickerDef {
    const char* cls;                   // "DLGREFANZSP"
    const char* caption;               // "Anzspez - Referenzliste"
    std::vector<std::pair<const char*, const char*>> columns;   // {heading, field}
    const char* order1;                // the Index button in order 1
    const char* order2;                // ... and in order 2
    bool search = false;               // typed characters seek in the active order
};

// The definitions by class name; nullptr for another name.
const CodePickerDef* code_picker_def(std::string_view cls);

class CodeListPicker : public DLGREFERENZ {
public:
    CodeListPicker(ObjectPtr owner, const CodePickerDef& def);
    const char* class_name() const override { return def_.cls; }
    // Owner and server; a third argument is not used.
    CodeListPicker& INIT(const ObjectPtr& owner, const Usual& server);
    // Toggles orders 1 and 2 with the caption and the highlight; any other order: nothing.
    void PSHINDEX() override;

private:
    const CodePickerDef& def_;
};

#define KV_CODE_PICKER(NAME)                                                       \
    class NAME : public CodeListPicker {                                           \
    public:                                                                        \
        explicit NAME(ObjectPtr owner) : CodeListPicker(owner, *code_picker_def(#NAME)) {} \
    };

KV_CODE_PICKER(DLGREFANZSP)
KV_CODE_PICKER(DLGREFVERH)
KV_CODE_PICKER(DLGREFSCHU)
KV_CODE_PICKER(DLGREFBIO)
KV_CODE_PICKER(DLGREFNACHW)
KV_CODE_PICKER(DLGREFQUELL)
KV_CODE_PICKER(DLGREFKREIS)
KV_CODE_PICKER(DLGREFSPERR)
KV_CODE_PICKER(DLGREFADR)
KV_CODE_PICKER(DLGREFGEMEIN)

#undef KV_CODE_PICKER

} // namespace kv
