#pragma once

#include "screens/invoices/cogilog_launcher.h"

#include <QStringList>

// Records the files it is asked to open in Cogilog.
class RecordingLauncher : public LanceurCogilog {
public:
    void openInCogilogGestion(const QString &filePath) override { opened.append(filePath); }
    QStringList opened;
};
