#pragma once

#include <QString>

#include <memory>

// A lock that the operating system holds for the running program: an
// exclusive lock on an open lock file, released when the program closes it
// or ends in any way (a crash, a power cut). The file's content means
// nothing, so an empty or garbled file left behind never keeps the lock.
class InstanceLock {
public:
    enum class Outcome { Taken, HeldElsewhere, Unavailable };

    // Takes the lock of the file, creating it (mode 0600) when missing.
    // HeldElsewhere: another open lock of the file holds it, in this program
    // or another; Unavailable: the file could not be created or opened.
    static std::unique_ptr<InstanceLock> take(const QString &path, Outcome *outcome);

    // Removes the file and releases the lock.
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    QString fileName() const { return m_path; }

private:
    InstanceLock(QString path, int fd);

    QString m_path;
    int m_fd = -1;
};
