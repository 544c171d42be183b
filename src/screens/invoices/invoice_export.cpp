/*
 * Turns sorted shop orders into one Cogilog import file. InvoiceExportJob::run opens the Cogilog
 * connection, reads the last invoice number and has a single InvoiceBlockBuilder make a text block
 * per order, and writes the file once every block is ready. The first order that cannot be
 * resolved ends the run with a message and no file. The builder keeps the client data in m_client,
 * which is reset for each order, and the client categories in m_categories, which are kept between
 * orders.
 */
#include "screens/invoices/invoice_export.h"

#include "app/file_logger.h"
#include "cogilog/connexion.h"
#include "platform/run.h"
#include "screens/invoices/cogilog_lookups.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

InvoiceBlockBuilder::InvoiceBlockBuilder(CogilogLookups &lookups, FileLogger &logger,
                                         const AppSettingsSnapshot &settings, const QDate &today)
    : m_lookups(lookups)
    , m_logger(logger)
    , m_settings(settings)
    , m_today(today)
{ }

QString InvoiceBlockBuilder::productMessage(const LineItem &item, const WooStoreConfiguration &boutique)
{
    // The message carries the parent product_id even when the lookup used the variation's id.
    return QStringLiteral("Aucun produit Cogilog n'a pu etre resolu pour \"") + item.name + QStringLiteral("\" (Woo ")
        + QString::number(item.product_id) + QStringLiteral(") dans la boutique ") + boutique.displayName()
        + QStringLiteral(". Lancez un rapprochement Produits pour cette boutique.");
}

QString InvoiceBlockBuilder::clientMessage(const StoreOrder &storeOrder)
{
    return QStringLiteral("Aucun client Cogilog n'a pu etre resolu pour le client WooCommerce ")
        + QString::number(storeOrder.order.idClient) + QStringLiteral(" dans la boutique ")
        + storeOrder.boutique.displayName() + QStringLiteral(". Lancez un rapprochement Clients pour cette boutique.");
}

std::optional<QString> InvoiceBlockBuilder::buildInvoiceExport(const StoreOrder &storeOrder, qint64 invoiceNumber,
                                                               QString *error)
{
    const Order &order = storeOrder.order;
    // The builder serves many orders, so the previous client's data must go first. A guest order
    // sets neither the SIRET, the VAT text, the payment mode nor the client info, and would
    // otherwise print those of the client before it.
    m_client.intracom.clear();
    m_client.numSIRET.clear();
    m_client.compteComptable.clear();
    m_client.categorieClient.clear();
    m_client.modePaiement.clear();
    m_client.clientInfo = ClientInfo();

    const QString shippingCode = m_lookups.shippingProductCode(m_settings.fraisPort);

    QStringList productLines;
    for (const LineItem &item : order.line_items) {
        const std::optional<QString> code = m_lookups.resolveProductCodeCogilog(item, storeOrder.boutique);
        // Products are resolved before the client, so an order that fails on both reports the
        // product.
        if (!code) {
            if (error)
                *error = productMessage(item, storeOrder.boutique);
            return std::nullopt;
        }
        productLines.append(invoice_file::productLine(item, *code));
    }
    const QStringList shippingLines = invoice_file::buildShippingLines(order.shipping_lines, shippingCode);

    // A provisional value: both branches that carry on replace it, with the resolved code or with
    // the guest's generated one.
    m_client.idClientCalcule = QString::number(order.idClient);
    if (const std::optional<QString> code = m_lookups.resolveClientCodeCogilog(storeOrder)) {
        m_client.idClientCalcule = *code;
        m_client.categorieClient = m_lookups.fetchCategorieClientNom(*code);
        const DonneesFacturationClient data = m_lookups.donneesFacturationClient(*code);
        m_client.numSIRET = data.siret;
        m_client.compteComptable = data.compte;
        // An account must be present in the block, so 411000 stands in when the client has none;
        // guests get the same fallback.
        if (m_client.compteComptable.isEmpty())
            m_client.compteComptable = QStringLiteral("411000");
        m_client.intracom = data.intracom;
        m_client.modePaiement = data.facturation;
        // An order with a customer account but no Cogilog code stops the export, whereas a guest
        // (idClient 0) goes on with data taken from the settings.
        m_client.clientInfo = m_lookups.loadClientInfo(*code);
    } else if (order.idClient != 0) {
        if (error)
            *error = clientMessage(storeOrder);
        return std::nullopt;
    } else {
        gatherGuestData(storeOrder);
    }
    // Comes after the last early return, so an order that was refused leaves no fee warning in the
    // log.
    warnAboutFees(storeOrder);
    return invoice_file::orderBlock(storeOrder, m_client, invoiceNumber, productLines, shippingLines, m_today);
}

void InvoiceBlockBuilder::gatherGuestData(const StoreOrder &storeOrder)
{
    // The lookup has already found no Cogilog client for this guest, so this generated code stands
    // for a client that Cogilog may not hold yet.
    m_client.idClientCalcule = storeOrder.boutique.clientCodeForOrder(storeOrder.order);
    // Loaded at the first guest order and reused for the later ones; an empty result is asked for
    // again at the next guest.
    if (m_categories.isEmpty())
        m_categories = m_lookups.chargerCategoriesClients();
    // The category whose id the settings hold; the list's first entry when
    // none has it.
    QString name;
    bool chosen = false;
    for (const CategorieClient &category : std::as_const(m_categories)) {
        if (category.id == m_settings.selectedCategorieId) {
            name = category.nom;
            chosen = true;
            break;
        }
    }
    // The placeholder text is used when Cogilog returned no category at all. A flag records the
    // match, since a chosen category could have an empty name.
    if (!chosen)
        name = m_categories.isEmpty() ? QStringLiteral("Choisir une catégorie") : m_categories.first().nom;
    m_client.categorieClient = name;
    m_client.compteComptable = m_lookups.fetchCompteComptable(m_settings.selectedCompteComptable);
    if (m_client.compteComptable.isEmpty())
        m_client.compteComptable = QStringLiteral("411000");
}

void InvoiceBlockBuilder::warnAboutFees(const StoreOrder &storeOrder)
{
    const QList<FeeLine> &fees = storeOrder.order.feeLines;
    if (fees.isEmpty())
        return;
    QStringList names;
    // Each fee is listed with its total as the shop wrote it, for example "Emballage (3.50)".
    for (const FeeLine &fee : fees)
        names.append(fee.name + QStringLiteral(" (") + fee.total + QStringLiteral(")"));
    m_logger.log(QStringLiteral("INFO"),
                 QStringLiteral("Avertissement : commande ") + QString::number(storeOrder.order.id)
                     + QStringLiteral(" [") + storeOrder.boutique.displayName()
                     + QStringLiteral("] : frais non repris dans la facture Cogilog : ")
                     + names.join(QStringLiteral(", ")));
}

QString InvoiceExportJob::defaultDocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// store and logger are dereferenced without a test and must be set before the call, while context
// may be null: the run then reports no progress and cannot be cancelled. Failures to connect, read
// or write come back in the outcome, through the catch clauses or failWrite.
InvoiceExportOutcome InvoiceExportJob::run(const QList<StoreOrder> &sortedOrders, const RunContext *context) const
{
    InvoiceExportOutcome outcome;
    const auto cancelled = [context] { return context && context->isCancelled(); };
    try {
        // A caller can supply its own opener; otherwise the connection comes from
        // connecterCogilog.
        pg::Connection connection = opener ? opener(settings, *logger) : connecterCogilog(settings, *logger);
        CogilogLookups lookups(connection, *store);
        InvoiceBlockBuilder builder(lookups, *logger, settings, today);
        const qint64 last = lookups.dernierNumeroFacture();
        QStringList blocks;
        for (qsizetype i = 0; i < sortedOrders.size(); ++i) {
            // Tested before each order but not after the last one, so a cancellation that arrives
            // once all blocks are built no longer prevents the file. Cancelling earlier leaves an
            // existing export file untouched.
            if (cancelled()) {
                outcome.cancelled = true;
                return outcome;
            }
            // The fraction counts finished orders: at the third of four, i is 2 and 0.5 is
            // reported.
            if (context)
                context->report(double(i) / double(sortedOrders.size()),
                                QStringLiteral("Commande ") + QString::number(sortedOrders.at(i).order.id));
            QString error;
            // Numbers follow the last one in Cogilog without gaps: if that is 1200, the first
            // order gets 1201 and the third (i = 2) 1203. They are computed from a single read,
            // not reserved in Cogilog.
            const std::optional<QString> text = builder.buildInvoiceExport(sortedOrders.at(i), last + 1 + i, &error);
            if (!text) {
                outcome.error = error;
                // The categories are handed back on failure too, so what the builder loaded is not
                // lost with the export.
                outcome.categories = builder.categoriesClients();
                return outcome;
            }
            blocks.append(*text);
        }
        outcome.categories = builder.categoriesClients();
        // All Cogilog reads are done by now, so the connection is not held open while the file is
        // written.
        connection.close();

        // Logs the failure and sets errorLogged, so the caller can tell it from the other errors,
        // which are returned without being logged here.
        const auto failWrite = [&outcome, this](const QString &description) {
            const QString message = QStringLiteral("Échec écriture export: ") + description;
            logger->log(QStringLiteral("ERROR"), message);
            outcome.error = message;
            outcome.errorLogged = true;
            return outcome;
        };
        // An empty path is tested on its own because QDir takes it as the current directory, which
        // exists.
        if (documentsFolder.isEmpty() || !QDir(documentsFolder).exists())
            return failWrite(QStringLiteral("le dossier Documents est introuvable."));
        const QString path = QDir(documentsFolder).filePath(invoice_file::fileName());
        // QSaveFile writes to a temporary file and replaces the target at commit, so a failed
        // write leaves the previous export whole.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return failWrite(file.errorString());
        const QByteArray bytes = invoice_file::fileText(blocks).toUtf8();
        // A short write skips commit, and the temporary file is then dropped when file goes out of
        // scope.
        if (file.write(bytes) != bytes.size() || !file.commit())
            return failWrite(file.errorString());
        logger->log(QStringLiteral("INFO"), QStringLiteral("Export écrit: ") + path);
        // Set after a successful commit, so a non-empty path means that the file is in place.
        outcome.path = path;
    } catch (const ConnexionError &error) {
        outcome.error = error.message;
    } catch (const RunFailure &error) {
        outcome.error = error.message();
    } catch (const pg::Error &error) {
        outcome.error = QStringLiteral("Lecture Cogilog impossible : ") + error.description();
    }
    return outcome;
}
