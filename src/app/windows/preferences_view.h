#pragma once

#include "app/preferences_model.h"

#include <QDialog>

class AppSettings;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QVBoxLayout;
class StyledButton;

// The "Réglages" sheet over a main window: shops, Cogilog server address and
// password, edited on a working copy (PreferencesModel) that "Sauvegarder"
// writes back and "Annuler" drops.
class PreferencesView : public QDialog {
    Q_OBJECT

public:
    explicit PreferencesView(AppSettings &settings, QWidget *parent = nullptr);

    // Reloads the working copy (each time the sheet is shown).
    void loadPreferencesDraft();

    QListWidget *shopList() const { return m_list; }
    QLineEdit *field(const QString &name) const;
    StyledButton *button(const QString &label) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildShopsSection();
    QWidget *buildCogilogSection();
    void refresh();
    void refreshList();

    PreferencesModel m_model;
    bool m_refreshing = false;

    QListWidget *m_list = nullptr;
    QStackedWidget *m_formStack = nullptr;
    QLabel *m_activeName = nullptr;
    QLineEdit *m_url = nullptr;
    QLineEdit *m_key = nullptr;
    QLineEdit *m_secret = nullptr;
    QWidget *m_codingBox = nullptr;
    QVBoxLayout *m_codingLayout = nullptr;
    QLabel *m_countLine = nullptr;
    QLineEdit *m_ip = nullptr;
    QLineEdit *m_mdp = nullptr;
    StyledButton *m_delete = nullptr;
};
