#pragma once

#include "platform/secret_store.h"

// The system keychain through QtKeychain (Secret Service on Linux, the macOS
// keychain on a Mac). Each call runs its job on a helper thread with its own
// event loop and waits for it, so the calling thread (often the GUI thread)
// never spins a nested event loop. A job that does not answer within the
// time-out (long enough for an unlock prompt) counts as a failure.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(int timeoutMs = 60000);

    SecretResult read(const QString &service, const QString &account) override;
    SecretResult write(const QString &service, const QString &account, const QByteArray &data) override;
    SecretResult remove(const QString &service, const QString &account) override;

    // The code reported when a job gives no answer in time.
    static constexpr qint32 timeoutCode = -1;

private:
    int m_timeoutMs;
};
