#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <mutex>

// The one running mark of the matching store's long operations (matching
// runs and resets), shared by every window: at most one at a time. The mark
// is taken on the GUI thread and held by a token; it is released when the
// last copy of the token goes, from whatever thread, so work still running on
// a worker after its screen is gone keeps the store marked until it ends.
//
// The store's work queue runs the screens' store work one task at a time, in
// the order given.
class StoreActivity : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    class Token;
    using Hold = std::shared_ptr<Token>;

    explicit StoreActivity(QObject *parent = nullptr);
    ~StoreActivity() override;

    // Marks the store busy at once and returns the token, or nothing when an
    // operation already holds the mark.
    Hold tryBegin(const QString &what);
    bool isBusy() const;
    // What the running operation said it was; empty when idle.
    QString activity() const;

    QThreadPool *queue() { return &m_queue; }

signals:
    // On the GUI thread, after every change of the mark.
    void busyChanged();

private:
    struct State;
    std::shared_ptr<State> m_state;
    QThreadPool m_queue;
};

class StoreActivity::Token {
public:
    ~Token();
    Token(const Token &) = delete;
    Token &operator=(const Token &) = delete;

private:
    friend class StoreActivity;
    explicit Token(std::shared_ptr<State> state)
        : m_state(std::move(state))
    { }
    std::shared_ptr<State> m_state;
};
