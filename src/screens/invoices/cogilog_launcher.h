#pragma once

// Hands the written MesFactures.txt to Cogilog. On macOS the Cogilog
// application opens it ("open -a 'COGILOG Gestion' <file>", started without
// waiting); elsewhere no Cogilog application exists, so the Documents folder
// is opened and the operator is told to import the file in Cogilog.

#include <QString>

class Dialogs;

class LanceurCogilog {
public:
    virtual ~LanceurCogilog() = default;
    virtual void openInCogilogGestion(const QString &filePath) = 0;
};

class LanceurCogilogSysteme : public LanceurCogilog {
public:
    explicit LanceurCogilogSysteme(Dialogs &dialogs);
    void openInCogilogGestion(const QString &filePath) override;

    // The program and arguments that open a file in the Cogilog application.
    static QString program() { return QStringLiteral("/usr/bin/open"); }
    static QStringList arguments(const QString &filePath);

private:
    Dialogs &m_dialogs;
};
