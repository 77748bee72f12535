#pragma once
// Program resources by number or name, and the pictures of the standard
// toolbar buttons.
//
// Resources are listed in index files ("*.idx") in the Qt resource folder
// ":/resources" (and in folders added at run time): one resource a line,
// "KIND NAME FILE" with KIND BITMAP, ACCELERATOR or ICON, the file relative to
// the index; ";" starts a comment line. A bitmap is a strip of square pictures
// in a row; an accelerator table is a text file of rows "KEY MODIFIERS ID"
// (for example "O CTRL 9001", "F3 ALT 9101", "DELETE NONE 9003"; modifiers
// joined with "+").
#include <QIcon>
#include <QKeySequence>
#include <QPixmap>
#include <string>
#include <vector>

#include "platform/runtime/usual.h"

namespace kv {

// Number of the standard toolbar buttons: 0 (the separator) to 132.
constexpr int kStandardButtonCount = 133;
// Name of a standard toolbar button ("IDT_OPEN" for 2); empty for 12 and out of range.
const char* standard_button_name(int number);
// Number of a standard toolbar button name (upper case), 0 when unknown.
int standard_button_number(const std::string& name);
// Picture of a standard toolbar button: the freedesktop theme's icon, our
// own drawing or the widget style's; the stand-in picture for a number that
// has none of these; a null icon for 0, 12 and numbers out of range.
QIcon standard_button_picture(int number);
// An icon of the freedesktop icon theme by name, the first of the names
// (blank between them) the theme has (the setup installs a theme where the
// desktop has none); null when the theme lacks them all.
QIcon theme_picture(const char* names);
// One of the program's own toolbar drawings by file name ("search_plus.svg").
QIcon program_picture(const char* file);
// The picture of a button that has no picture of its own: a plain face
// without letters. is_stand_in_picture tells it apart.
QIcon stand_in_picture();
bool is_stand_in_picture(const QIcon& icon);

// Adds a folder whose "*.idx" files list further resources (tests, plug-ins).
void add_resource_folder(const std::string& folder);
// The file of a resource as a path Qt can open; empty when there is none.
std::string resource_path(const std::string& kind, const std::string& name);
// A picture file (SVG or any format Qt reads) as an icon; null when unreadable.
QIcon load_picture(const QString& path);

// A bitmap strip from the program's resources by number; invalid when the
// number has no resource or the file does not load.
class BITMAP : public Object {
public:
    explicit BITMAP(long resource_id = 0);
    // A picture the program draws itself, under a resource number.
    BITMAP(long resource_id, const QPixmap& picture) : id_(resource_id), pixmap_(picture) {}
    const char* class_name() const override { return "BITMAP"; }
    bool valid() const { return !pixmap_.isNull(); }
    long RESOURCEID() const { return id_; }
    // The number of pictures in the strip.
    int count() const;
    // Picture n of the strip, counted from 1; null when n is outside the strip.
    QPixmap picture(int n) const;
    const QPixmap& pixmap() const { return pixmap_; }

private:
    long id_ = 0;
    QPixmap pixmap_;
};
using BitmapPtr = std::shared_ptr<BITMAP>;

// An accelerator table: key and modifiers raise a menu item id.
class ACCELERATOR : public Object {
public:
    struct Row {
        int key;
        Qt::KeyboardModifiers mods;
        unsigned id;
    };
    // From the program's resources by number; empty and invalid when there is none.
    explicit ACCELERATOR(long resource_id = 0);
    const char* class_name() const override { return "ACCELERATOR"; }
    bool valid() const { return valid_; }
    long RESOURCEID() const { return id_; }
    const std::vector<Row>& rows() const { return rows_; }
    void add(int key, Qt::KeyboardModifiers mods, unsigned id) { rows_.push_back({key, mods, id}); }
    // The item id of a key, 0 when the table has none.
    unsigned lookup(int key, Qt::KeyboardModifiers mods) const;
    // Reads rows "KEY MODIFIERS ID" from text; false when a row cannot be read.
    static bool parse(const std::string& text, std::vector<Row>& rows);

private:
    long id_ = 0;
    bool valid_ = false;
    std::vector<Row> rows_;
};
using AcceleratorPtr = std::shared_ptr<ACCELERATOR>;

} // namespace kv
