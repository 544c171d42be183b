#pragma once

// The invoice screen: title, count row with the creation button, shop line,
// and the order table (or the loading indicator while orders load).

#include <QWidget>

#include <memory>

struct Services;
class LanceurCogilog;
class QLabel;
class QStackedWidget;
class QTableView;
class StyledButton;
class VueFacturesWooModel;

class VueFacturesWoo : public QWidget {
    Q_OBJECT

public:
    explicit VueFacturesWoo(Services &services, std::shared_ptr<LanceurCogilog> launcher = {},
                            QWidget *parent = nullptr);

    VueFacturesWooModel &model() const { return *m_model; }
    QTableView *table() const { return m_table; }
    StyledButton *creationButton() const { return m_creation; }
    StyledButton *countButton(int count) const;

    // Where a row's tick box is drawn, in the table's viewport.
    QRect tickBoxRect(int row) const;

private:
    void bind();

    VueFacturesWooModel *m_model;
    QLabel *m_shopLine;
    StyledButton *m_countButtons[4];
    QWidget *m_creationGroup;
    StyledButton *m_creation;
    StyledButton *m_fileLocation;
    QStackedWidget *m_orders;
    QTableView *m_table;
};
