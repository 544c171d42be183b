#include "platform/instance_lock.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<InstanceLock> InstanceLock::take(const QString &path, Outcome *outcome)
{
    const QByteArray name = QFile::encodeName(path);
    // A program that ends between our open and our lock removes the file it
    // held: the lock taken is then on a file nobody else can find, and the
    // path is opened again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            *outcome = Outcome::Unavailable;
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            *outcome = error == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::Unavailable;
            return nullptr;
        }
        struct stat held { };
        struct stat named { };
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            // For whoever looks at the file: which process holds it.
            const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
            if (::ftruncate(fd, 0) == 0)
                (void)!::write(fd, pid.constData(), size_t(pid.size()));
            *outcome = Outcome::Taken;
            return std::unique_ptr<InstanceLock>(new InstanceLock(path, fd));
        }
        ::close(fd);
    }
    *outcome = Outcome::Unavailable;
    return nullptr;
}

InstanceLock::InstanceLock(QString path, int fd)
    : m_path(std::move(path))
    , m_fd(fd)
{ }

InstanceLock::~InstanceLock()
{
    // Removed while still held: a program that opens the path after this
    // finds a new file, never one being released.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
}
