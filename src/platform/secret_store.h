#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What a store of secrets answered. A missing item is not an error.
struct SecretResult {
    enum class Status { Success, NotFound, Failure };

    Status status = Status::Success;
    QByteArray data;   // the item's bytes, on a successful read
    qint32 code = 0;   // the backend's error code on failure
    QString errorText; // the backend's description of the failure

    bool failed() const { return status == Status::Failure; }
    static SecretResult success(const QByteArray &bytes = QByteArray())
    {
        return {Status::Success, bytes, 0, QString()};
    }
    static SecretResult notFound() { return {Status::NotFound, QByteArray(), 0, QString()}; }
    static SecretResult failure(qint32 errorCode, const QString &text)
    {
        return {Status::Failure, QByteArray(), errorCode, text};
    }
};

// One value per (service, account), written by update-or-add. Calls are
// synchronous and may be made from any thread.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    virtual SecretResult read(const QString &service, const QString &account) = 0;
    virtual SecretResult write(const QString &service, const QString &account, const QByteArray &data) = 0;
    // Removes one item; a missing item is a success. The application never
    // deletes its settings; tests clean up with it.
    virtual SecretResult remove(const QString &service, const QString &account) = 0;
};
