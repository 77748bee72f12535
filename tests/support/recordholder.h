#pragma once
// Another program holding a table open with one of its records locked
// (kvtool's "dbf lock"), from the moment it says so until it is ended.
// Header only: kvtool's path comes from the test program's definitions.
#include <QProcess>
#include <QString>

#include <filesystem>
#include <string>

#include "support/waits.h"

namespace kvtest {

class RecordHolder {
public:
    RecordHolder(const std::filesystem::path& table, long recno) {
        const std::string locked = "locked " + std::to_string(recno);
        holder_.start(KV_KVTOOL, {"dbf", "lock", QString::fromStdString(table.string()), QString::number(recno), "600"});
        if (!holder_.waitForStarted(kProcessWaitMs)) return;
        while (said_.find(locked) == std::string::npos && holder_.waitForReadyRead(kProcessWaitMs))
            said_ += holder_.readAllStandardOutput().toStdString();
        holding_ = said_.find(locked) != std::string::npos;
    }
    ~RecordHolder() { end(); }
    RecordHolder(const RecordHolder&) = delete;
    RecordHolder& operator=(const RecordHolder&) = delete;

    // Whether it holds the record; what it said otherwise.
    bool holding() const { return holding_; }
    const std::string& said() const { return said_; }
    void end() {
        if (holder_.state() == QProcess::NotRunning) return;
        holder_.terminate();
        holder_.waitForFinished(kProcessWaitMs);
    }

private:
    QProcess holder_;
    std::string said_;
    bool holding_ = false;
};

} // namespace kvtest
