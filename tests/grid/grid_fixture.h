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
    TempDir dir;
    std::shared_ptr<kv::APPDATAWINDOW> form;
};

} // namespace kvtest
