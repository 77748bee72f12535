/*
 * Detects an earlier instance in two independent ways: by comparing window captions with a title,
 * or by holding a Qt lock file until the lock object is destroyed.
 */
#include "core/singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace kv {

std::size_t GETPREVIOUSINSTANCE(const std::string& title, const std::vector<std::string>& captions) {
    for (std::size_t i = 0; i < captions.size(); ++i)
        if (captions[i].size() >= title.size() && captions[i].compare(0, title.size(), title) == 0) return i + 1;
    return 0;
}

std::string SingleInstanceLock::lock_path() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Falls back to the temporary folder when no runtime folder is known.
    if (dir.isEmpty()) dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("korvan.lock")).toStdString();
}

SingleInstanceLock::SingleInstanceLock() = default;

SingleInstanceLock::~SingleInstanceLock() {
    if (lock_ && held_) lock_->unlock();
}

bool SingleInstanceLock::acquire() {
    // A repeated call must not replace the QLockFile that already holds the lock.
    if (held_) return true;
    const QString path = QString::fromStdString(lock_path());
    QDir().mkpath(QFileInfo(path).absolutePath());
    lock_ = std::make_unique<QLockFile>(path);
    // Never stale by age: only a lock whose process has gone is taken over.
    lock_->setStaleLockTime(0);
    // A timeout of 0 tries once without waiting, so a second start learns the result at once.
    held_ = lock_->tryLock(0);
    return held_;
}

} // namespace kv
