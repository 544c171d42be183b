#pragma once

// The Cogilog part of the invoice export, run off the GUI thread: one
// Cogilog connection for the whole export, the last invoice number, one
// block per order (codes, client data, lines), the file written atomically
// in UTF-8 in the Documents folder.

#include "app/app_settings.h"
#include "cogilog/pg.h"
#include "records/cogilog_rows.h"
#include "records/order.h"
#include "screens/invoices/invoice_file.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class CogilogLookups;
class DatabaseManager;
class FileLogger;
class RunContext;

// How one export ended.
struct InvoiceExportOutcome {
    // The file written.
    std::optional<QString> path;
    // The reason the export stopped (nothing written).
    std::optional<QString> error;
    // The error's log line is already written (a file that could not be
    // written); otherwise the screen logs it with its own prefix.
    bool errorLogged = false;
    // The client categories read for guest orders.
    QList<CategorieClient> categories;
    bool cancelled = false;
};

// Builds the block of one order with its Cogilog reads. Holds the client data
// of the order being built, reset at the start of every order.
class InvoiceBlockBuilder {
public:
    InvoiceBlockBuilder(CogilogLookups &lookups, FileLogger &logger, const AppSettingsSnapshot &settings,
                        const QDate &today);

    // The order's text; or nothing, with the message that stops the export
    // in `error`.
    std::optional<QString> buildInvoiceExport(const StoreOrder &storeOrder, qint64 invoiceNumber, QString *error);

    const InvoiceClientData &clientData() const { return m_client; }
    // The categories read for guest orders (empty until one is exported).
    const QList<CategorieClient> &categoriesClients() const { return m_categories; }

    static QString productMessage(const LineItem &item, const WooStoreConfiguration &boutique);
    static QString clientMessage(const StoreOrder &storeOrder);

private:
    void gatherGuestData(const StoreOrder &storeOrder);
    void warnAboutFees(const StoreOrder &storeOrder);

    CogilogLookups &m_lookups;
    FileLogger &m_logger;
    AppSettingsSnapshot m_settings;
    QDate m_today;
    InvoiceClientData m_client;
    QList<CategorieClient> m_categories;
};

struct InvoiceExportJob {
    // Opens the export's Cogilog connection, its diagnosis going to the
    // logger; connecterCogilog by default.
    using Opener = std::function<pg::Connection(const AppSettingsSnapshot &, FileLogger &)>;

    AppSettingsSnapshot settings;
    DatabaseManager *store = nullptr;
    FileLogger *logger = nullptr;
    // The day that stands for the empty dates of the client line.
    QDate today;
    // Where MesFactures.txt goes; an empty or missing folder fails the write.
    QString documentsFolder;
    Opener opener;

    // Numbers the sorted orders after the last Cogilog invoice, builds their
    // blocks and writes the file. Any failure leaves an earlier file as it was.
    InvoiceExportOutcome run(const QList<StoreOrder> &sortedOrders, const RunContext *context = nullptr) const;

    static QString defaultDocumentsFolder();
};
