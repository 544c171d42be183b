#pragma once

// The invoice screen's state and actions: the recent orders of every
// configured shop, the ticked orders, the confirmation alerts and the export
// of the ticked orders to MesFactures.txt.
//
// Lives on the GUI thread. The export re-reads the ticked orders from their
// shops (at most maxRefetchesInFlight requests at a time), then does its
// Cogilog reads and writes the file through the run object, off the GUI
// thread. Every alert goes through the dialog seam.

#include "app/dialogs.h"
#include "records/cogilog_rows.h"
#include "records/matches.h"
#include "records/order.h"
#include "screens/invoices/invoice_export.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct Services;
class LanceurCogilog;
class NetworkManager;
class OrderTableModel;
class Run;

class VueFacturesWooModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool afficheBoutonCreatFact READ afficheBoutonCreatFact NOTIFY selectionChanged)
    Q_PROPERTY(QString libelleBoutonCreationFactures READ libelleBoutonCreationFactures NOTIFY selectionChanged)
    Q_PROPERTY(bool estCharge READ estCharge NOTIFY estChargeChanged)
    Q_PROPERTY(bool exportEnCours READ exportEnCours NOTIFY exportEnCoursChanged)
    Q_PROPERTY(int activeAlertId READ activeAlertId NOTIFY activeAlertChanged)

public:
    static constexpr int maxRefetchesInFlight = 6;
    static constexpr int largeurAffichageListe = 1310;

    // Without a launcher, the system's one (the Cogilog application on
    // macOS, the Documents folder elsewhere).
    explicit VueFacturesWooModel(Services &services, std::shared_ptr<LanceurCogilog> launcher = {},
                                 QObject *parent = nullptr);
    ~VueFacturesWooModel() override;

    NetworkManager &networkManager() const { return *m_networkManager; }
    OrderTableModel *orderTable() const { return m_table; }

    // State.
    const QSet<QString> &selectedOrders() const { return m_selectedOrders; }
    bool afficheBoutonCreatFact() const { return m_afficheBoutonCreatFact; }
    QString libelleBoutonCreationFactures() const;
    bool estCharge() const;
    bool exportEnCours() const { return m_exportEnCours; }
    const std::optional<FactureAlert> &activeAlert() const { return m_activeAlert; }
    // -1 when no alert is shown.
    int activeAlertId() const { return m_activeAlert ? m_activeAlert->id() : -1; }
    const QList<CategorieClient> &categoriesClients() const { return m_categoriesClients; }
    // The shop line under the count row, and whether the count buttons work.
    QString shopLine() const;
    bool countButtonsEnabled() const;

    // Actions.
    void reloadOrders(int count);
    static QString selectionKey(const StoreOrder &storeOrder) { return storeOrder.id(); }
    bool isOrderSelected(const StoreOrder &storeOrder) const;
    void toggleOrderSelection(const StoreOrder &storeOrder);
    void toggleOrderAt(int row);
    static QList<StoreOrder> filterSelectedOrders(const QList<StoreOrder> &orders,
                                                  const std::function<bool(const StoreOrder &)> &predicate);
    void requestInvoiceCreation();
    void setActiveAlert(const std::optional<FactureAlert> &alert);
    // Logs "Export factures : <message>" and shows the error alert (queued).
    void reportExportError(const QString &message);
    void exportSelectedOrders();
    // Reads the Cogilog client categories again (off the GUI thread) and
    // appends them after the ones already listed; a failed connection leaves
    // the list as it was.
    void chargerCategoriesClientsFactures();

    // Seams for tests and tools.
    void setCogilogOpener(InvoiceExportJob::Opener opener) { m_opener = std::move(opener); }
    void setDocumentsFolder(const QString &folder) { m_documentsFolder = folder; }
    void setToday(const QDate &day) { m_today = day; }

signals:
    void selectionChanged();
    void estChargeChanged();
    void exportEnCoursChanged();
    void activeAlertChanged();
    void categoriesClientsChanged();
    // A reload of the client categories ended, whether or not it read any.
    void categoriesClientsLoaded();
    // The configured shops changed (shop line, count buttons).
    void shopsChanged();
    // Every ticked order of the export was asked again; `count` came back.
    void refetchesFinished(int count);
    // One export ended: the file written, or nothing.
    void exportFinished(const std::optional<QString> &path);

private:
    static NetworkManager *makeNetworkManager(Services &services, QObject *parent);
    void setSelection(const QSet<QString> &keys);
    void setExportEnCours(bool value);
    void refetchNext(quint64 generation);
    void refetchDone(quint64 generation);
    void logOrderFetchError(const StoreOrder &storeOrder, const QString &description);
    void writeInvoiceImportFile(quint64 generation, const QList<StoreOrder> &orders);
    void finishExport(const InvoiceExportOutcome &outcome);
    void showErrors(const QStringList &messages);

    Services &m_services;
    // Its alerts go over the window that shows it.
    ScreenDialogs m_dialogs;
    std::shared_ptr<LanceurCogilog> m_launcher;
    NetworkManager *m_networkManager;
    OrderTableModel *m_table;
    Run *m_run;
    Run *m_categoriesRun;

    QSet<QString> m_selectedOrders;
    bool m_afficheBoutonCreatFact = false;
    std::optional<FactureAlert> m_activeAlert;
    QList<CategorieClient> m_categoriesClients;
    bool m_exportEnCours = false;

    // The running export.
    quint64 m_generation = 0;
    QList<StoreOrder> m_toRefetch;
    qsizetype m_nextRefetch = 0;
    int m_inFlight = 0;
    QList<StoreOrder> m_collected;
    QStringList m_fetchErrors;

    InvoiceExportJob::Opener m_opener;
    std::optional<QString> m_documentsFolder;
    std::optional<QDate> m_today;
};
