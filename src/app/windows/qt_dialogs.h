#pragma once

#include "app/dialogs.h"

#include <functional>

class QWidget;

// The program's dialogs: a window-modal QMessageBox opened with open() over
// the window the parent function gives (the active window by default).
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(std::function<QWidget *()> parent = {});
    void show(const DialogRequest &request, Answer answer) override;

private:
    std::function<QWidget *()> m_parent;
};
