/*
 * Turns a DialogRequest into a message box and reports the chosen button through a callback.
 * show() settles the parent window first, through windowOf() when there is an owner, then fills in
 * texts, icon and buttons, and returns as soon as the box is open. The answer comes later, from
 * the finished signal, as an index into the button list.
 */
#include "app/windows/qt_dialogs.h"

#include "app/typographie.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

QtDialogs::QtDialogs(std::function<QWidget *()> parent)
    : m_parent(std::move(parent))
{ }

QWidget *QtDialogs::windowOf(const QObject *owner)
{
    // The walk starts at the owner itself, so a widget gives its own window, while a plain object
    // held by a view gives the view's. The isWidgetType() test is what makes the static_cast
    // valid.
    for (const QObject *object = owner; object; object = object->parent()) {
        if (object->isWidgetType())
            return static_cast<const QWidget *>(object)->window();
    }
    return nullptr;
}

void QtDialogs::show(const DialogRequest &request, Answer answer)
{
    const bool owned = !request.owner.isNull();
    QWidget *parent = owned ? windowOf(request.owner) : nullptr;
    if (!parent)
        parent = m_parent ? m_parent() : QApplication::activeWindow();
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // An alert does not outlive the screen that asked: it closes with it,
    // unanswered.
    if (owned)
        QObject::connect(request.owner.data(), &QObject::destroyed, box, &QObject::deleteLater);
    const QString title = typographie::francaise(request.title);
    box->setWindowTitle(title);
    box->setText(title);
    box->setTextFormat(Qt::PlainText);
    const QString message = typographie::francaise(request.message);
    // The <b> tags make the text rich, so the message is escaped first: "A & B" becomes "<b>A
    // &amp; B</b>" and still reads as typed.
    if (request.boldMessage)
        box->setInformativeText(QStringLiteral("<b>%1</b>").arg(message.toHtmlEscaped()));
    else
        box->setInformativeText(message);
    switch (request.kind) {
    case DialogRequest::Kind::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case DialogRequest::Kind::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case DialogRequest::Kind::Critical:
        box->setIcon(QMessageBox::Critical);
        break;
    case DialogRequest::Kind::Question:
        box->setIcon(QMessageBox::Question);
        break;
    }
    const QList<DialogButton> buttons = request.buttons.isEmpty()
        ? QList<DialogButton>{{QStringLiteral("OK"), DialogButton::Role::Accept}}
        : request.buttons;
    // Kept in the same order as buttons: a position here is the index given to the answer,
    // wherever the platform's layout places the button.
    QList<QAbstractButton *> made;
    for (const DialogButton &button : buttons) {
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        if (button.role == DialogButton::Role::Cancel)
            role = QMessageBox::RejectRole;
        else if (button.role == DialogButton::Role::Destructive)
            role = QMessageBox::DestructiveRole;
        made.append(box->addButton(typographie::francaise(button.text), role));
    }
    // An index outside the list falls back to the first button: 3 with two buttons selects button
    // 0.
    const int defaultIndex = request.buttons.isEmpty() ? 0 : request.defaultButton();
    box->setDefaultButton(qobject_cast<QPushButton *>(made.value(defaultIndex, made.first())));
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons.at(i).role == DialogButton::Role::Cancel)
            box->setEscapeButton(made.at(i));
    QObject::connect(box, &QMessageBox::finished, box, [box, made, answer = std::move(answer)](int) {
        int index = int(made.indexOf(box->clickedButton()));
        if (index < 0) {
            // Closed with Escape or the window button: the cancel button, else the last.
            index = int(made.size()) - 1;
        }
        if (answer)
            answer(index);
    });
    box->open();
}
