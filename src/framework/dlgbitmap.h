#pragma once
// DLGBITMAP: a modeless picture window that shows a bitmap file stretched
// over its whole area, in one of five fixed window shapes (resources 1001
// to 1005: with caption and sizing border, with caption and dialog frame,
// sizing border only, dialog frame only, no border).
#include <QImage>
#include <QPointer>
#include <memory>
#include <string>

#include "platform/gui/dialogwindow.h"

class QObject;

namespace kv {

class DLGBITMAP : public DIALOGWINDOW {
public:
    // resource: 1001 to 1005, anything else 1001. x, y, width and height
    // (numbers) place the window only when all four are given.
    DLGBITMAP(ObjectPtr owner, const Usual& resource = Usual(), const Usual& x = Usual(), const Usual& y = Usual(),
              const Usual& width = Usual(), const Usual& height = Usual());
    ~DLGBITMAP() override;
    const char* class_name() const override { return "DLGBITMAP"; }

    long RESOURCE() const { return resource_; }
    const std::string& BITMAP() const { return bitmap_; }
    // A string without its trailing blanks; any other value empties it.
    void BITMAP(const Usual& file);
    // The caption text (kept apart from the window's title).
    const std::string& CAPTION() const { return caption_; }
    void CAPTION(const std::string& text) override { caption_ = text; }
    void CAPTION(const Usual& text) { caption_ = text.is_string() ? text.str() : std::string(); }
    // Repaints unless minimized (the bitmap is drawn anew).
    DLGBITMAP& DRAWBITMAP();

    void EXPOSE(EVENT& e) override;
    void RESIZE(EVENT& e) override;

private:
    // Draws the picture stretched over the client area; a missing file leaves the background.
    void draw_picture();

    long resource_ = 1001;
    std::string bitmap_, caption_;
    QPointer<QObject> paint_hook_;
    // The picture last read, by its file and time stamp.
    std::string loaded_file_;
    qint64 loaded_stamp_ = -1;
    QImage picture_;
};

} // namespace kv
