#pragma once

#include "records/store_configuration.h"
#include "store/store_file.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AppSettings;

// What the store reads of the settings: the active shop and the shop list,
// each a copy taken (from any thread) when an operation needs it. Without
// them there is no active shop and no shop list.
struct StoreShops {
    std::function<std::optional<WooStoreConfiguration>()> activeShop;
    std::function<QList<WooStoreConfiguration>()> shops;

    // The active shop and the shops of a settings object (its locked copy).
    static StoreShops of(const AppSettings &settings);

    // The given shop, else the active shop.
    std::optional<WooStoreConfiguration> resolve(const std::optional<WooStoreConfiguration> &shop) const;
};

// What the store's repositories share: the file, whose lock every operation
// holds while it runs (any thread may call), and the shops. Operations that
// take an optional shop use the active shop when none is given. Failures never
// reach the caller: they are printed on the console, logged as "ERROR" to the
// store's logger, and give the empty value.
class StoreRepository {
public:
    using Shop = std::optional<WooStoreConfiguration>;

protected:
    StoreRepository(StoreFile &file, const StoreShops &shops)
        : m_file(file)
        , m_shops(shops)
    { }

    Shop resolveShop(const Shop &shop) const { return m_shops.resolve(shop); }
    void reportFailure(const QString &line) const { m_file.reportFailure(line); }
    void printError(const QString &text, const sqlite::Error &e) const { reportFailure(text + e.message()); }

    // Deletes a shop's rows of a table, printing how many went.
    void deleteShopRows(const QString &table, const Shop &shop, const QString &noShopText, const QString &successText,
                        const QString &errorText);
    qint64 countShopRows(const QString &table, const Shop &shop, const QString &errorText);

    // Every row of sql, with its parameters set by bind(Statement &) and each
    // row turned into a Row by map(const Statement &). Nothing (and error set)
    // when the store is closed or the statement fails.
    template <typename Row, typename Bind, typename Map>
    std::optional<QList<Row>> readRows(const QString &sql, Bind bind, Map map, QString *error)
    {
        auto access = m_file.connection();
        if (!access) {
            if (error)
                *error = QStringLiteral("Base SQLite non disponible");
            return std::nullopt;
        }
        try {
            sqlite::Statement select(*access.db(), sql);
            bind(select);
            QList<Row> rows;
            while (select.step())
                rows.append(map(select));
            return rows;
        } catch (const sqlite::Error &e) {
            if (error)
                *error = e.message();
            return std::nullopt;
        }
    }

    StoreFile &m_file;
    const StoreShops &m_shops;
};
