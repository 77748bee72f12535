/*
 * Bundles a symbol and three texts into one changeable object, usually held through a shared
 * pointer. Getter and setter share a name and are told apart by the argument, so a change made
 * through one pointer is seen by every holder of the same label.
 */
#pragma once
// Descriptive label of a window, control, menu item, server or field spec:
// the name (an event name for menu items), caption, status-bar description
// and help context.
#include <string>

#include "platform/runtime/usual.h"

namespace kv {

class HYPERLABEL : public Object {
public:
    HYPERLABEL() = default;
    // Explicit, so a bare Symbol never turns into a label unnoticed.
    explicit HYPERLABEL(Symbol name, std::string caption = {}, std::string description = {},
                        std::string help_context = {})
        : name_(name), caption_(std::move(caption)), description_(std::move(description)),
          help_context_(std::move(help_context)) {}
    HYPERLABEL(std::string_view name, std::string caption = {}, std::string description = {},
               std::string help_context = {})
        : HYPERLABEL(Symbol(name), std::move(caption), std::move(description), std::move(help_context)) {}

    const char* class_name() const override { return "HYPERLABEL"; }

    Symbol NAMESYM() const { return name_; }
    const std::string& NAME() const { return name_.name(); }
    // The text getters hand out references into the label: copy the text if it must outlast the
    // label or a later setter call.
    const std::string& CAPTION() const { return caption_; }
    const std::string& DESCRIPTION() const { return description_; }
    const std::string& HELPCONTEXT() const { return help_context_; }
    void NAMESYM(Symbol s) { name_ = s; }
    void CAPTION(std::string s) { caption_ = std::move(s); }
    void DESCRIPTION(std::string s) { description_ = std::move(s); }
    void HELPCONTEXT(std::string s) { help_context_ = std::move(s); }

private:
    Symbol name_;
    std::string caption_;
    std::string description_;
    std::string help_context_;
};
using HyperLabelPtr = std::shared_ptr<HYPERLABEL>;

inline HyperLabelPtr make_hyperlabel(std::string_view name, std::string caption = {},
                                     std::string description = {}, std::string help_context = {}) {
    // Each call makes a separate label, even for a name used before; changing one leaves the
    // others alone.
    return std::make_shared<HYPERLABEL>(Symbol(name), std::move(caption), std::move(description),
                                        std::move(help_context));
}

} // namespace kv
