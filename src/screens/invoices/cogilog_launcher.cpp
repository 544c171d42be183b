/*
 * Passes a written invoice file on to the operator's system, with the behaviour chosen at compile
 * time. On macOS it asks Desktop to open the file with the Cogilog application; on other systems
 * it opens the containing folder and then shows instructions for a manual import.
 */
#include "screens/invoices/cogilog_launcher.h"

#include "app/dialogs.h"
#include "platform/desktop.h"

#include <QFileInfo>

// Both services are kept as references, so they must outlive this launcher.
LanceurCogilogSysteme::LanceurCogilogSysteme(Desktop &desktop, Dialogs &dialogs)
    : m_desktop(desktop)
    , m_dialogs(dialogs)
{ }

void LanceurCogilogSysteme::openInCogilogGestion(const QString &filePath)
{
#ifdef Q_OS_MACOS
    m_desktop.openWithApplication(QStringLiteral("COGILOG Gestion"), filePath);
    Q_UNUSED(m_dialogs);
#else
    m_desktop.openFolder(QFileInfo(filePath).absolutePath());
    // The text names MesFactures.txt and the Documents folder literally, not from filePath, so it
    // must change along with the export's file name or destination.
    m_dialogs.alert(QStringLiteral("Fichier prêt pour Cogilog"),
                    QStringLiteral("Le fichier MesFactures.txt a été écrit dans le dossier Documents, qui vient "
                                   "d'être ouvert. Importez-le dans Cogilog Gestion (menu Fichier, Importer) : "
                                   "Cogilog Gestion ne peut pas être ouvert automatiquement sur ce système."),
                    {}, DialogRequest::Kind::Information);
#endif
}
