#pragma once
// What the grid tests share: a form owner, a small table, a grid on the form.
#include <QApplication>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "forms/appdatawindow.h"
#include "grid/basetbrowse.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"
#include "support/tempdir.h"

namespace kvtest {

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        kv::register_form_classes();
        kv::register_grid_classes();
        form = std::make_shared<kv::APPDATAWINDOW>();
        form->SIZE(kv::DIMENSION{500, 400});
    }
    void TearDown() override {
        if (form) form->DESTROY();
        QApplication::processEvents();
    }
    // A grid on the form, 300 x 200 at (10, 10).
    std::shared_ptr<kv::TBROWSECONTROL> make(unsigned id = 100, kv::POINT at = {10, 10}) {
        return kv::make_grid<kv::TBROWSECONTROL>(form.get(), id, at, kv::DIMENSION{300, 200});
    }
    // A table of the layout rows with the given records (rows of field values), opened shared.
    std::shared_ptr<kv::DBSERVER> table(const std::string& name, const kv::Array& layout,
                                        const std::vector<kv::Array>& records) {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(kv::DBCREATE(path, layout, "DBFCDX"));
        auto s = std::make_shared<kv::DBSERVER>(kv::Usual(path), kv::Usual(true), kv::Usual(false), kv::Usual("DBFCDX"));
        for (const kv::Array& r : records) {
            s->APPEND();
            for (std::size_t i = 0; i < r.size(); ++i) s->FIELDPUT(kv::Usual(static_cast<long>(i + 1)), r[i]);
            s->COMMIT();
        }
        s->UNLOCK();
        s->GOTOP();
        return s;
    }
    // The events until the grid has painted and run its buffered calls.
    static void settle(kv::BASETBROWSE& g) {
        for (int i = 0; i < 200; ++i) {
            QApplication::processEvents();
            if (g.STABLE() && g.ACALLBUFFER.empty() && !g.has_update_region() && !g.wheel_pending()) break;
        }
        QApplication::processEvents();
    }
    // Shows the window and the grid, paints it and gives it the focus.
    static void show_focused(kv::WINDOW& owner, kv::BASETBROWSE& g) {
        owner.SHOW();
        g.SHOW();
        settle(g);
        if (QWidget* w = g.HANDLE()) kv::gui::give_focus(w);
        settle(g);
    }
    TempDir dir;
    std::shared_ptr<kv::APPDATAWINDOW> form;
};

} // namespace kvtest
