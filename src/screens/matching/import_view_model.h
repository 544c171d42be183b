#pragma once

// The "Clients" tab of the matching panel: the correspondence run model
// (correspondence_run_model.h) with the clients' description, the reading
// of each shop's customers page by page, the client texts of the card, and
// the client code-replacement file.
//
// The run reads each shop's customers into the store under a staging id, page
// after page, with up to a few pages asked ahead once the shop has announced
// its page count.

#include "screens/matching/client_correspondances_model.h"
#include "screens/matching/correspondence_run_model.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>

struct CustomerPageResult;
class ShopClient;

using ClientResetAlertContext = CorrespondenceResetAlertContext;
using ClientResetMenuItem = CorrespondenceResetMenuItem;
using ClientRunShopFailure = CorrespondenceRunShopFailure;
using ClientCorrespondenceRows = CorrespondenceRows<ClientCorrespondanceRow, ClientCorrespondancesModel>;
extern template class CorrespondenceRows<ClientCorrespondanceRow, ClientCorrespondancesModel>;

// Reads one shop's customers page by page into the store, for the shop it
// was built for. A reader deleted while a page is on its way drops the
// page's completion.
class ShopCustomerReader {
public:
    virtual ~ShopCustomerReader() = default;
    virtual void fetchPage(int page, std::function<void(const CustomerPageResult &)> completion) = 0;
};

// The clients' texts, store calls and row functions.
const CorrespondenceKind<ClientCorrespondanceRow> &clientCorrespondenceKind();

class ImportViewModel : public ClientCorrespondenceRows {
    Q_OBJECT

public:
    static inline const QString fileName = QStringLiteral("correspondances-clients.txt");
    // Pause between a shop's last page and its matching.
    static constexpr int pauseBeforeMatchingMs = 200;
    // Once a shop's page count is known, pages asked beyond the last one
    // stored.
    static constexpr int maxPagesAhead = 6;

    // Builds the reader of one shop, writing to the given store under the
    // given shop (the staging shop of a run).
    using ShopCustomerReaderFactory = std::function<std::unique_ptr<ShopCustomerReader>(
        const WooStoreConfiguration &shop, DatabaseManager &store, ShopClient &client)>;

    explicit ImportViewModel(Services &services, QObject *parent = nullptr);
    ~ImportViewModel() override;

    const QList<ClientCorrespondanceRow> &correspondances() const { return rows(); }
    QList<WooStoreConfiguration> importViewStores() const { return targetStores(); }

    // Derived lists.
    QList<ClientCorrespondanceRow> importViewExportableRows() const { return clientExportableRows(rows()); }
    QList<ClientCorrespondanceRow> importViewSharedRows() const { return clientSharedRows(rows()); }
    QList<ClientCorrespondanceRow> importViewIgnoredRows() const { return clientIgnoredRows(rows()); }

    // Layout texts and rules.
    static inline const QString cardTitle = QStringLiteral("Boutique par défaut pour le rapprochement clients");
    QString defaultStoreName() const;
    QString defaultStoreHint() const;
    QList<ClientResetMenuItem> clientResetMenuItems() const { return resetMenuItems(); }
    bool showsProcessingCard() const { return isProcessing(); }
    bool showsCorrespondancesSection() const { return rapprochementEffectue(); }
    bool showsGenerateButton() const { return hasExportableRows(); }
    // "<n> correspondance(s) détectée(s)"
    QString headerText() const;
    // "<n> partagé(s)", empty without shared rows.
    QString sharedBadgeText() const;
    // The note on ignored rows, empty without any.
    QString ignoredNote() const;

    static QString clientMatchingResultMessage(const QList<ClientCorrespondanceRow> &rows, qint64 matched,
                                               qint64 customers);
    QString clientNoExportableRowsMessage() const { return ::clientNoExportableRowsMessage(rows()); }

    // Actions. A run or reset refused (no shop, the store busy) returns false.
    bool runClientMatchingDefaultStore() { return runDefaultStore(); }
    bool runClientMatchingAllStores() { return runAllStores(); }
    bool startClientMatching(const QList<WooStoreConfiguration> &stores) { return startMatching(stores); }
    void requestClientResetDefaultStore() { requestResetDefaultStore(); }
    void requestClientResetAllStores() { requestResetAllStores(); }
    void makeClientResetAlertContext(const QList<WooStoreConfiguration> &stores) { makeResetAlertContext(stores); }
    bool confirmClientReset(const QList<WooStoreConfiguration> &stores) { return confirmReset(stores); }
    void loadClientCorrespondances(const std::optional<QList<WooStoreConfiguration>> &stores = std::nullopt)
    {
        loadCorrespondances(stores);
    }
    void toggleClientRowIgnored(int row) { toggleRowIgnored(row); }
    void generateClientCorrespondanceFile(const QString &name = fileName) { generateCorrespondanceFile(name); }

    // Seams for tests and tools.
    void setShopCustomerReaderFactory(ShopCustomerReaderFactory factory) { m_readerFactory = std::move(factory); }
    // Pages asked beyond the last one stored (1: one page after the other).
    void setPagesAhead(int pages) { m_pagesAhead = std::max(1, pages); }
    static ShopCustomerReaderFactory defaultShopCustomerReaderFactory();
    static CogilogRefresh defaultCogilogRefresh(FileLogger &logger);

protected:
    void readStore(int index) override;

private:
    void requestCustomerPage(int index, int page);
    void readCustomerPagesAhead(int index);
    void nextCustomerPageOrFinish(int index, const CustomerPageResult &result);
    void matchClientStoreThenNext(int index);

    // The shop being read.
    std::unique_ptr<ShopCustomerReader> m_reader;
    int m_page = 0;          // the last page stored
    int m_requestedPage = 0; // the last page asked
    int m_totalPages = 0;    // as the shop's first page announced them
    bool m_readDone = true;
    int m_pagesAhead = maxPagesAhead;

    ShopCustomerReaderFactory m_readerFactory;
};
