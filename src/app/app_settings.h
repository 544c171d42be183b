#pragma once

#include "records/store_configuration.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class FileLogger;
class QThreadPool;
class SecretStore;

// What worker code may read of the settings: a consistent copy taken under a
// lock. Workers never read AppSettings' members directly.
struct AppSettingsSnapshot {
    QList<WooStoreConfiguration> wooStores;
    QString selectedWooStoreID;
    QString consumerKey;
    QString consumerSecret;
    QString urlBoutique;
    QString ipServeurAdresse;
    QString mdp;
    qint64 selectedCategorieId = 0;
    qint64 selectedCompteComptable = 0;
    QString fraisPort;

    std::optional<WooStoreConfiguration> activeStore() const;
    QList<WooStoreConfiguration> configuredStores() const;
};

// The one object that holds every setting. Written on the GUI thread only;
// every assignment announces a change, whether or not the value differs.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString consumerKey READ consumerKey NOTIFY consumerKeyChanged)
    Q_PROPERTY(QString consumerSecret READ consumerSecret NOTIFY consumerSecretChanged)
    Q_PROPERTY(QString urlBoutique READ urlBoutique NOTIFY urlBoutiqueChanged)
    Q_PROPERTY(QString selectedWooStoreID READ selectedWooStoreID NOTIFY selectedWooStoreIDChanged)
    Q_PROPERTY(QString mdp READ mdp WRITE setMdp NOTIFY mdpChanged)
    Q_PROPERTY(QString ipServeurAdresse READ ipServeurAdresse WRITE setIpServeurAdresse NOTIFY ipServeurAdresseChanged)
    Q_PROPERTY(qint64 selectedCategorieId READ selectedCategorieId WRITE setSelectedCategorieId NOTIFY
                   selectedCategorieIdChanged)
    Q_PROPERTY(qint64 selectedCompteComptable READ selectedCompteComptable WRITE setSelectedCompteComptable NOTIFY
                   selectedCompteComptableChanged)
    Q_PROPERTY(QString fraisPort READ fraisPort WRITE setFraisPort NOTIFY fraisPortChanged)
    Q_PROPERTY(bool afficherPreferencesView READ afficherPreferencesView WRITE setAfficherPreferencesView NOTIFY
                   afficherPreferencesViewChanged)
    Q_PROPERTY(bool settingsSaved READ settingsSaved WRITE setSettingsSaved NOTIFY settingsSavedChanged)

public:
    static inline const QString wooStoresKey = QStringLiteral("wooStores");
    static inline const QString selectedWooStoreIDKey = QStringLiteral("selectedWooStoreID");

    // Who asks for a save: the settings sheet's "Sauvegarder" (the operator
    // confirms every value it shows), or any other caller.
    enum class SaveOrigin { Automatic, SettingsSheet };

    // The shared instance, created once on first use with initial values and
    // the shared log file. It touches neither the keychain nor the process
    // list: the application's start-up calls loadAtStartUp() once, before the
    // first window. Reached only where the program's services are built.
    static AppSettings &shared();

    // A settings object with initial values and no keychain access (tests,
    // and the shared instance before it loads). Its log lines go to the given
    // logger, or nowhere without one.
    explicit AppSettings(QObject *parent = nullptr);
    explicit AppSettings(FileLogger *logger, QObject *parent = nullptr);
    // Waits for the saves still being written.
    ~AppSettings() override;

    // Start-up of the settings, once per object: presets the Cogilog server
    // address with the one the application start detected in the process list
    // (if any), then reads every stored setting. A second call does nothing.
    void loadAtStartUp(const std::optional<QString> &detectedServer);
    void loadAtStartUp(const std::function<std::optional<QString>()> &detectServer);

    // Where the settings are kept: the system keychain under the
    // application's service unless told otherwise (tests).
    void setKeychainStorage(std::shared_ptr<SecretStore> secretStore,
                            const std::optional<QString> &service = std::nullopt);

    // Reads every setting from the keychain (once, at start-up).
    void loadFromKeychain();
    // Writes every setting to the keychain. A setting whose stored item could
    // not be read at load is left as stored until the settings sheet saves it.
    // The values are taken at the call; the write runs off the calling thread,
    // after the saves asked before it, and reports its outcome on the console
    // and in the log.
    void saveToKeychain(SaveOrigin origin = SaveOrigin::Automatic);
    // Waits until every save asked so far is written (at most `msecs`, -1:
    // no limit); false when some are still running.
    bool waitForSaves(int msecs = -1);

    // Accounts whose stored items the load could not read (sorted).
    QStringList unreadAccounts() const;

    // Thread-safe copy for worker code.
    AppSettingsSnapshot snapshot() const;

    // GUI-thread reads.
    QString consumerKey() const { return m_values.consumerKey; }
    QString consumerSecret() const { return m_values.consumerSecret; }
    QString urlBoutique() const { return m_values.urlBoutique; }
    QList<WooStoreConfiguration> wooStores() const { return m_values.wooStores; }
    QString selectedWooStoreID() const { return m_values.selectedWooStoreID; }
    QString mdp() const { return m_values.mdp; }
    QString ipServeurAdresse() const { return m_values.ipServeurAdresse; }
    qint64 selectedCategorieId() const { return m_values.selectedCategorieId; }
    qint64 selectedCompteComptable() const { return m_values.selectedCompteComptable; }
    QString fraisPort() const { return m_values.fraisPort; }
    bool afficherPreferencesView() const { return m_afficherPreferencesView; }
    bool settingsSaved() const { return m_settingsSaved; }

    std::optional<WooStoreConfiguration> activeStore() const { return m_values.activeStore(); }
    QList<WooStoreConfiguration> configuredStores() const { return m_values.configuredStores(); }

    // GUI-thread writes.
    void setMdp(const QString &value);
    void setIpServeurAdresse(const QString &value);
    void setSelectedCategorieId(qint64 value);
    void setSelectedCompteComptable(qint64 value);
    void setFraisPort(const QString &value);
    void setAfficherPreferencesView(bool value);
    void setSettingsSaved(bool value);

    void updateStores(const QList<WooStoreConfiguration> &shops, const std::optional<QString> &preferredID);
    void selectActiveStore(const std::optional<QString> &preferredID);

    static WooStoreConfiguration normalizedStore(const WooStoreConfiguration &shop);
    static bool isBlankStore(const WooStoreConfiguration &shop);

signals:
    void consumerKeyChanged();
    void consumerSecretChanged();
    void urlBoutiqueChanged();
    void wooStoresChanged();
    void selectedWooStoreIDChanged();
    void mdpChanged();
    void ipServeurAdresseChanged();
    void selectedCategorieIdChanged();
    void selectedCompteComptableChanged();
    void fraisPortChanged();
    void afficherPreferencesViewChanged();
    void settingsSavedChanged();

protected:
    // Assignment under the lock, then the change signal.
    template <typename T, typename Signal>
    void assign(T AppSettingsSnapshot::*member, const T &value, Signal signal)
    {
        {
            std::lock_guard lock(m_mutex);
            m_values.*member = value;
        }
        emit(this->*signal)();
    }

private:
    void protectAccounts(const QStringList &accounts);
    void commitSelection(const QList<WooStoreConfiguration> &shops, const std::optional<QString> &preferredID,
                         bool listReplaced);

    mutable std::mutex m_mutex;
    AppSettingsSnapshot m_values;
    bool m_afficherPreferencesView = false;
    bool m_settingsSaved = false;

    void logLine(bool error, const QString &message) const;

    FileLogger *m_logger = nullptr;
    std::shared_ptr<SecretStore> m_secretStore;
    std::optional<QString> m_keychainService;
    QSet<QString> m_unreadAccounts;
    bool m_startedUp = false;
    // Last: destroyed first, once its writes are done.
    std::unique_ptr<QThreadPool> m_writes;
};
