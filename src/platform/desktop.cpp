/*
 * Passes requests to open links, folders and files on to Qt's desktop services or, on macOS, to
 * the open command. The Documents shortcut sits in the base class and goes through the virtual
 * openFolder(), so a replacement desktop receives that request too.
 */
#include "platform/desktop.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

void Desktop::openDocumentsFolder()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    if (locations.isEmpty())
        return;
    openFolder(locations.first());
}

bool SystemDesktop::openLink(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool SystemDesktop::openFolder(const QString &path)
{
    // fromLocalFile keeps characters such as # and % as part of the path instead of reading them
    // as URL syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool SystemDesktop::openWithApplication(const QString &application, const QString &filePath)
{
#ifdef Q_OS_MACOS
    // An argument vector, never a shell line; its outcome is not awaited.
    return QProcess::startDetached(QStringLiteral("/usr/bin/open"), {QStringLiteral("-a"), application, filePath});
#else
    Q_UNUSED(application);
    Q_UNUSED(filePath);
    return false;
#endif
}
