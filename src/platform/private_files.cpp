#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace private_files {

namespace {

// Takes the group's and the others' rights away and leaves the owner's as
// they are: a file or folder its owner made read-only stays read-only.
bool clearGroupAndOthers(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info { };
    if (::stat(name.constData(), &info) != 0)
        return false;
    const mode_t wanted = info.st_mode & 0700;
    if ((info.st_mode & 07777) == wanted)
        return true;
    return ::chmod(name.constData(), wanted) == 0;
}

} // namespace

bool makeFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The parents created here are ours as well: each is made private before
    // anything goes into it.
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    QString current = absolute;
    while (!current.isEmpty() && !QFileInfo(current).exists()) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).absolutePath();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && !QFileInfo(folder).isDir())
            return false;
    }
    return QFileInfo(absolute).isDir() && restrictFolder(absolute);
}

bool restrictFolder(const QString &path)
{
    return QFileInfo(path).isDir() && clearGroupAndOthers(path);
}

bool makeFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (QFileInfo::exists(path))
        return restrictFile(path);
    // Created with its final mode, so that no other user can open it in the
    // meantime.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return QFileInfo::exists(path) && restrictFile(path); // made by someone else meanwhile
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

bool restrictFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    return clearGroupAndOthers(path);
}

} // namespace private_files
