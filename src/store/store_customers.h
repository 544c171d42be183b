#pragma once

#include "store/store_repository.h"
#include "store/store_rows.h"

struct WooCustomer;

// The customers of every shop as last read (clients_woocommerce), a guest
// (negative id) with the name its invoice code is derived from.
class ShopCustomers : public StoreRepository {
public:
    ShopCustomers(StoreFile &file, const StoreShops &shops)
        : StoreRepository(file, shops)
    { }

    std::optional<qint64> saveClientWoo(const WooCustomer &customer, const Shop &shop = std::nullopt);
    // Stores a list of customers in one transaction: all or none.
    bool saveClientsWoo(const QList<WooCustomer> &customers, const Shop &shop = std::nullopt);

    // How a page of a shop's customers was stored.
    struct PageSaving {
        enum class Status {
            Saved,
            Unavailable, // the store is not open: nothing written
            NotSaved,    // a customer could not be written (its line is printed)
            Failed,      // the transaction failed: message says why
        };
        Status status = Status::Saved;
        QString message;
    };
    // Stores one page of a shop's customers in one transaction, with, when
    // replaceStored (the first page of a read), the deletion of the shop's
    // stored customers: the old rows go only with the new ones, and a page
    // that fails half-way leaves the store as it was.
    PageSaving replacePage(const QList<WooCustomer> &customers, const Shop &shop, bool replaceStored);

    QList<StoredClient> fetchClientsWoo(const Shop &shop = std::nullopt);
    qint64 countClientsWoo(const Shop &shop = std::nullopt);
    void deleteClientsWoo(const Shop &shop = std::nullopt);

private:
    qint64 insertClientWoo(sqlite::Connection &db, sqlite::Statement &insert, const WooCustomer &customer,
                           const QString &storeID);
};
