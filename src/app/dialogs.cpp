/*
 * Turns alerts and confirmations into a DialogRequest plus one callback that takes a button index,
 * and hands both to the virtual show(). ScreenDialogs fills in a missing owner and forwards to
 * another Dialogs; RecordingDialogs keeps the requests in a list, where answer() settles the
 * oldest pending one. The order of the buttons carries meaning, since confirm() reads index 0 back
 * as the confirmation.
 */
#include "app/dialogs.h"

#include <algorithm>

// A request without buttons gives 0, the index of its lone OK. The pair that confirm() builds with
// destructive set, Destructive then Cancel, gives 1; Accept then Cancel gives 0.
int DialogRequest::defaultButton() const
{
    const auto isDestructive = [](const DialogButton &b) { return b.role == DialogButton::Role::Destructive; };
    if (std::none_of(buttons.begin(), buttons.end(), isDestructive))
        return 0;
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons.at(i).role == DialogButton::Role::Cancel)
            return int(i);
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (!isDestructive(buttons.at(i)))
            return int(i);
    return 0;
}

void Dialogs::alert(const QString &title, const QString &message, std::function<void()> dismissed,
                    DialogRequest::Kind kind)
{
    DialogRequest request;
    request.kind = kind;
    request.title = title;
    request.message = message;
    request.buttons = {{QStringLiteral("OK"), DialogButton::Role::Accept}};
    show(request, [dismissed = std::move(dismissed)](int) {
        if (dismissed)
            dismissed();
    });
}

void Dialogs::confirm(const QString &title, const QString &message, const QString &confirmText,
                      const QString &cancelText, std::function<void()> confirmed, std::function<void()> cancelled,
                      bool destructive)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::Question;
    request.title = title;
    request.message = message;
    request.buttons = {{confirmText, destructive ? DialogButton::Role::Destructive : DialogButton::Role::Accept},
                       {cancelText, DialogButton::Role::Cancel}};
    show(request, [confirmed = std::move(confirmed), cancelled = std::move(cancelled)](int index) {
        // Any index other than 0 counts as a cancel. An empty callback is skipped, because calling
        // an empty std::function throws.
        if (index == 0) {
            if (confirmed)
                confirmed();
        } else if (cancelled) {
            cancelled();
        }
    });
}

ScreenDialogs::ScreenDialogs(Dialogs &dialogs, QObject *owner)
    : m_dialogs(dialogs)
    , m_owner(owner)
{ }

void ScreenDialogs::show(const DialogRequest &request, Answer answer)
{
    DialogRequest owned = request;
    if (!owned.owner)
        owned.owner = m_owner;
    m_dialogs.show(owned, std::move(answer));
}

void RecordingDialogs::show(const DialogRequest &request, Answer answer)
{
    m_shown.append({request, std::move(answer), false});
    // The request is recorded before this point so that answer() can find it. The parameter hides
    // the method of the same name, hence this->.
    if (m_automatic >= 0)
        this->answer(m_automatic);
}

qsizetype RecordingDialogs::pendingCount() const
{
    qsizetype n = 0;
    for (const Shown &s : m_shown)
        if (!s.answered)
            ++n;
    return n;
}

const DialogRequest *RecordingDialogs::lastRequest() const
{
    // The pointer goes into the list, so use it only until the next show() or clear().
    return m_shown.isEmpty() ? nullptr : &m_shown.last().request;
}

bool RecordingDialogs::answer(const QString &buttonText)
{
    for (Shown &s : m_shown) {
        if (s.answered)
            continue;
        const QList<DialogButton> buttons = s.request.buttons.isEmpty()
            ? QList<DialogButton>{{QStringLiteral("OK"), DialogButton::Role::Accept}}
            : s.request.buttons;
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons.at(i).text == buttonText)
                return answer(i);
        // Only the oldest pending request is searched; a later one that has this button is not
        // tried.
        return false;
    }
    return false;
}

bool RecordingDialogs::answer(int index)
{
    for (qsizetype k = 0; k < m_shown.size(); ++k) {
        if (m_shown[k].answered)
            continue;
        const qsizetype count = qMax<qsizetype>(1, m_shown[k].request.buttons.size());
        if (index < 0 || index >= count)
            return false;
        // Marked before the callback runs, so an answer() made inside it goes to the next pending
        // request and not to this one again.
        m_shown[k].answered = true;
        // The answer may show another request, which appends to the list.
        Answer call = m_shown[k].answer;
        if (call)
            call(index);
        return true;
    }
    return false;
}
