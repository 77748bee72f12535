#pragma once
// Answering the map control's picks in a test, as a user's clicks would.
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <vector>

#include "maps/dlgdbcaus.h"

namespace kvtest {

// Answers the picks of the window's control in turn ({x, y, right button})
// while `run` works; `during` runs at the first pick. Every pick must be taken.
inline void with_picks(kv::DLGDBCAUS& w, std::vector<std::array<double, 3>> picks,
                       const std::function<void()>& during, const std::function<void()>& run) {
    QTimer timer;
    timer.setInterval(2);
    std::size_t next = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        kv::DBCAD* c = w.cad();
        if (next >= picks.size() || !c || !c->picking()) return;
        if (next == 0 && during) during();
        const auto p = picks[next++];
        c->answer_pick(p[0], p[1], p[2] != 0);
    });
    timer.start();
    run();
    timer.stop();
    EXPECT_EQ(next, picks.size());
}

} // namespace kvtest
