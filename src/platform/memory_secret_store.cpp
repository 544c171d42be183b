/*
 * Keeps secrets in a hash under one mutex and refuses chosen calls on demand. read() and write()
 * check the failure settings before touching the items, while put() and value() skip them, so a
 * test can prepare or inspect an item whose account is set to fail.
 */
#include "platform/memory_secret_store.h"

namespace {

SecretResult refused()
{
    return SecretResult::failure(MemorySecretStore::refusedCode,
                                 QStringLiteral("Le magasin de secrets refuse l'accès."));
}

} // namespace

SecretResult MemorySecretStore::read(const QString &service, const QString &account)
{
    std::lock_guard lock(m_mutex);
    // Failures go by account alone: a failing account is refused under every service, even when no
    // item is stored for it.
    if (m_failAll || m_failingReads.contains(account))
        return refused();
    // The key joins both names with a null character, so service "ab" with account "c" differs
    // from "a" with "bc".
    const auto it = m_items.constFind(keyOf(service, account));
    if (it == m_items.cend())
        return SecretResult::notFound();
    return SecretResult::success(*it);
}

SecretResult MemorySecretStore::write(const QString &service, const QString &account, const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    if (m_failAll || m_failingWrites.contains(account))
        return refused();
    // Reached only by accepted writes: a refused one leaves the old value and is not recorded.
    // Writing the same account twice records it twice.
    m_items.insert(keyOf(service, account), data);
    m_written.append(account);
    return SecretResult::success();
}

// Only the whole-store failure applies here, not the per-account ones. Removing a missing item
// succeeds, as it does in the keychain store.
SecretResult MemorySecretStore::remove(const QString &service, const QString &account)
{
    std::lock_guard lock(m_mutex);
    if (m_failAll)
        return refused();
    m_items.remove(keyOf(service, account));
    return SecretResult::success();
}

void MemorySecretStore::put(const QString &service, const QString &account, const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    m_items.insert(keyOf(service, account), data);
}

std::optional<QByteArray> MemorySecretStore::value(const QString &service, const QString &account) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_items.constFind(keyOf(service, account));
    if (it == m_items.cend())
        return std::nullopt;
    return *it;
}

void MemorySecretStore::failReadsOf(const QString &account)
{
    std::lock_guard lock(m_mutex);
    m_failingReads.insert(account);
}

void MemorySecretStore::failWritesOf(const QString &account)
{
    std::lock_guard lock(m_mutex);
    m_failingWrites.insert(account);
}

// Passing false lifts only the general refusal; accounts chosen one by one keep failing until
// clearFailures().
void MemorySecretStore::failEverything(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_failAll = fail;
}

void MemorySecretStore::clearFailures()
{
    std::lock_guard lock(m_mutex);
    m_failingReads.clear();
    m_failingWrites.clear();
    m_failAll = false;
}

QStringList MemorySecretStore::writtenAccounts() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

void MemorySecretStore::clearWrittenAccounts()
{
    std::lock_guard lock(m_mutex);
    m_written.clear();
}
