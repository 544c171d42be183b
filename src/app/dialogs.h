#pragma once

// The one seam of alerts and confirmations. Screens and services ask through
// it; the program shows Qt's window-modal message boxes without waiting
// (open(), never exec()), and tests answer from a recording fake.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

struct DialogButton {
    enum class Role { Accept, Cancel, Destructive };
    QString text;
    Role role = Role::Accept;
};

struct DialogRequest {
    enum class Kind { Information, Warning, Critical, Question };
    Kind kind = Kind::Information;
    QString title;
    QString message;
    // In the order shown; one "OK" when empty.
    QList<DialogButton> buttons;

    // The button that Enter presses: never a destructive one when another is
    // offered (the cancel button, else the first that is not destructive);
    // otherwise the first.
    int defaultButton() const;
    // The screen that asks (its model or its view): the alert is
    // window-modal on the window that shows that screen, and goes with the
    // screen. None: an alert of the application itself.
    QPointer<QObject> owner;
    // The message shown in bold.
    bool boldMessage = false;
};

class Dialogs {
public:
    // The index of the button chosen, in the request's buttons (0 for the
    // lone "OK" of a request without buttons).
    using Answer = std::function<void(int)>;

    virtual ~Dialogs() = default;

    // Shows the request and returns at once; the answer comes later, on the
    // GUI thread, and only once.
    virtual void show(const DialogRequest &request, Answer answer) = 0;

    // An alert with one "OK" button.
    void alert(const QString &title, const QString &message, std::function<void()> dismissed = {},
               DialogRequest::Kind kind = DialogRequest::Kind::Warning);
    // A confirmation: `confirmed` runs when the operator chooses the first
    // button, `cancelled` when the second.
    void confirm(const QString &title, const QString &message, const QString &confirmText, const QString &cancelText,
                 std::function<void()> confirmed, std::function<void()> cancelled = {}, bool destructive = false);
};

// The dialogs of one screen: every request shown through it names the
// screen as its owner, then goes to the program's dialogs.
class ScreenDialogs final : public Dialogs {
public:
    ScreenDialogs(Dialogs &dialogs, QObject *owner);
    void show(const DialogRequest &request, Answer answer) override;

private:
    Dialogs &m_dialogs;
    QPointer<QObject> m_owner;
};

// Answers nothing by itself: records every request; a test answers the
// pending ones, or sets answers given at once.
class RecordingDialogs : public Dialogs {
public:
    struct Shown {
        DialogRequest request;
        Answer answer;
        bool answered = false;
    };

    void show(const DialogRequest &request, Answer answer) override;

    // Every request shown so far, in order.
    const QList<Shown> &shown() const { return m_shown; }
    qsizetype pendingCount() const;
    const DialogRequest *lastRequest() const;
    // Answers the oldest pending request with the button of that text, or of
    // that index. False when no request is pending or no button matches.
    bool answer(const QString &buttonText);
    bool answer(int index);
    // From now on, requests are answered at once with this button index
    // (-1: left pending, the default).
    void setAutomaticAnswer(int index) { m_automatic = index; }
    void clear() { m_shown.clear(); }

private:
    QList<Shown> m_shown;
    int m_automatic = -1;
};
