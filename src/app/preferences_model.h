#pragma once

#include "records/store_configuration.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class AppSettings;

// The working copy behind the settings sheet: loaded from the settings each
// time the sheet is shown, edited freely, written back only by save().
class PreferencesModel : public QObject {
    Q_OBJECT

public:
    enum class ShopField { UrlBoutique, ConsumerKey, ConsumerSecret };

    // The three texts of one row of the shop list.
    struct ShopRow {
        QString name;
        QString address;
        QString mode;
    };

    explicit PreferencesModel(AppSettings &settings, QObject *parent = nullptr);

    // Copies the shops, the active shop and the two Cogilog values.
    void loadDraft();

    const QList<WooStoreConfiguration> &wooStores() const { return m_wooStores; }
    std::optional<QString> selectedWooStoreID() const { return m_selectedWooStoreID; }
    QString ipServeurAdresse() const { return m_ipServeurAdresse; }
    QString mdp() const { return m_mdp; }

    std::optional<qsizetype> selectedIndex() const;
    std::optional<WooStoreConfiguration> selectedShop() const;
    int completeStoresCount() const;
    QString selectedStoreName() const;
    // "N boutique est complètement configurée." / "N boutiques sont complètement configurées."
    QString countLine() const;
    static ShopRow rowOf(const WooStoreConfiguration &shop);

    // The coding box of the selected shop: its title, then its lines.
    QStringList codingModeLines() const;

    QString selectedField(ShopField field) const;
    void setSelectedField(ShopField field, const QString &value);

    void select(const std::optional<QString> &id);
    void setIpServeurAdresse(const QString &value);
    void setMdp(const QString &value);

    void addStore();
    void deleteSelectedStore();
    // Writes the working copy into the settings and saves them to the keychain.
    void save();

signals:
    // Any change of the working copy or of the selection.
    void changed();

private:
    AppSettings &m_settings;
    QList<WooStoreConfiguration> m_wooStores;
    std::optional<QString> m_selectedWooStoreID;
    QString m_ipServeurAdresse;
    QString m_mdp;
};
