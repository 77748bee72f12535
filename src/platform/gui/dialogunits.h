#pragma once
// The base units of a font (GetDialogBaseUnits): its average character width
// and its height in pixels, as the dialog-unit conversions use them.
#include <QFont>
#include <QSize>

namespace kv {

QSize dialog_base_units(const QFont& font);

} // namespace kv
