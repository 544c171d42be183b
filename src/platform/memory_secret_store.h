#pragma once

#include "platform/secret_store.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <mutex>

// A secret store held in memory, whose failures can be chosen: tests use it
// to make one account unreadable or unwritable, or the whole backend refuse.
class MemorySecretStore final : public SecretStore {
public:
    SecretResult read(const QString &service, const QString &account) override;
    SecretResult write(const QString &service, const QString &account, const QByteArray &data) override;
    SecretResult remove(const QString &service, const QString &account) override;

    // Direct access, bypassing the failures.
    void put(const QString &service, const QString &account, const QByteArray &data);
    std::optional<QByteArray> value(const QString &service, const QString &account) const;

    void failReadsOf(const QString &account);
    void failWritesOf(const QString &account);
    void failEverything(bool fail);
    void clearFailures();

    // Accounts written through write(), in order.
    QStringList writtenAccounts() const;
    void clearWrittenAccounts();

    static constexpr qint32 refusedCode = 5;

private:
    static QString keyOf(const QString &service, const QString &account) { return service + QChar(0) + account; }

    mutable std::mutex m_mutex;
    QHash<QString, QByteArray> m_items;
    QSet<QString> m_failingReads;
    QSet<QString> m_failingWrites;
    bool m_failAll = false;
    QStringList m_written;
};
