#pragma once

// Hands the written MesFactures.txt to Cogilog. On macOS the Cogilog
// application ("COGILOG Gestion") opens it, started without waiting;
// elsewhere no Cogilog application exists, so the folder of the file is
// opened and the operator is told to import the file in Cogilog.

#include <QString>

class Desktop;
class Dialogs;

class LanceurCogilog {
public:
    virtual ~LanceurCogilog() = default;
    virtual void openInCogilogGestion(const QString &filePath) = 0;
};

class LanceurCogilogSysteme : public LanceurCogilog {
public:
    LanceurCogilogSysteme(Desktop &desktop, Dialogs &dialogs);
    void openInCogilogGestion(const QString &filePath) override;

private:
    Desktop &m_desktop;
    Dialogs &m_dialogs;
};
