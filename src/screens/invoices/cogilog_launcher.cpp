#include "screens/invoices/cogilog_launcher.h"

#include "app/dialogs.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QUrl>

LanceurCogilogSysteme::LanceurCogilogSysteme(Dialogs &dialogs)
    : m_dialogs(dialogs)
{ }

QStringList LanceurCogilogSysteme::arguments(const QString &filePath)
{
    return {QStringLiteral("-a"), QStringLiteral("COGILOG Gestion"), filePath};
}

void LanceurCogilogSysteme::openInCogilogGestion(const QString &filePath)
{
#ifdef Q_OS_MACOS
    // An argument vector, never a shell line; its outcome is not awaited.
    QProcess::startDetached(program(), arguments(filePath));
    Q_UNUSED(m_dialogs);
#else
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
    m_dialogs.alert(QStringLiteral("Fichier prêt pour Cogilog"),
                    QStringLiteral("Le fichier MesFactures.txt a été écrit dans le dossier Documents, qui vient "
                                   "d'être ouvert. Importez-le dans Cogilog Gestion (menu Fichier, Importer) : "
                                   "Cogilog Gestion ne peut pas être ouvert automatiquement sur ce système."),
                    {}, DialogRequest::Kind::Information);
#endif
}
