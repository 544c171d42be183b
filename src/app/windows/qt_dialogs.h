#pragma once

#include "app/dialogs.h"

#include <functional>

class QWidget;

// The program's dialogs: a window-modal QMessageBox opened with open(). A
// request with an owner goes over the window that shows its owner (the owner
// or its nearest widget parent) and is closed when the owner goes. Without an
// owner, or with one outside every window, over the window the parent
// function gives (the active window by default).
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(std::function<QWidget *()> parent = {});

    // The window an owner's alerts go over: that of the owner, or of its
    // nearest widget parent; none for an object outside every window.
    static QWidget *windowOf(const QObject *owner);
    void show(const DialogRequest &request, Answer answer) override;

private:
    std::function<QWidget *()> m_parent;
};
