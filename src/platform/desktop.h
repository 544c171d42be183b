#pragma once

#include <QString>
#include <QUrl>

// What the program asks of the operator's desktop: a web page in the browser,
// a folder in the file browser, a file in a named application. None of them
// waits for the opened program. The program's desktop is SystemDesktop; tests
// give one that records the requests.
class Desktop {
public:
    virtual ~Desktop() = default;

    // False when the desktop could not open it.
    virtual bool openLink(const QUrl &url) = 0;
    virtual bool openFolder(const QString &path) = 0;
    // False where the system has no way to open a file in an application
    // named by the program (only macOS has one).
    virtual bool openWithApplication(const QString &application, const QString &filePath) = 0;

    // The user's Documents folder in the file browser; nothing when the
    // system gives no such folder.
    void openDocumentsFolder();
};

// The desktop of the operator's session.
class SystemDesktop final : public Desktop {
public:
    bool openLink(const QUrl &url) override;
    bool openFolder(const QString &path) override;
    // On macOS, "open -a <application> <file>".
    bool openWithApplication(const QString &application, const QString &filePath) override;
};
