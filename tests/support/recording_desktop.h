#pragma once

// A desktop that opens nothing: it records each request, in order, as
// "link <url>", "folder <path>" or "open <file> with <application>", and
// answers every one with `succeeds`.

#include "platform/desktop.h"

#include <QStringList>

class RecordingDesktop : public Desktop {
public:
    bool openLink(const QUrl &url) override { return record(QStringLiteral("link ") + url.toString()); }
    bool openFolder(const QString &path) override { return record(QStringLiteral("folder ") + path); }
    bool openWithApplication(const QString &application, const QString &filePath) override
    {
        return record(QStringLiteral("open %1 with %2").arg(filePath, application));
    }

    QStringList requests;
    bool succeeds = true;

private:
    bool record(const QString &request)
    {
        requests.append(request);
        return succeeds;
    }
};
