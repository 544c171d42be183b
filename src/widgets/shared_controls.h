#pragma once

#include "app/couleurs.h"
#include "app/typographie.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QWidget>

class QLineEdit;
class QTimer;
class QVariantAnimation;

// The six action-button looks of the application: white text on a plate with
// small rounded corners that changes colour and shrinks while pressed.
enum class ButtonStyle {
    BoutonBleu,
    BoutonBleuMoinsEpais,
    BoutonRouge,
    BoutonRouge2,
    BoutonRougeNormal,
    BoutonRougeMoinsEpais
};

struct ButtonStyleSpec {
    bool titleFont = false;   // second-level title font
    int padding = 0;          // on all four sides
    QColor background;        // not pressed
    QColor pressedBackground; // while pressed
    qreal pressedScale = 1.0; // both axes, anchored at the centre
};

ButtonStyleSpec buttonStyleSpec(ButtonStyle style);

// A push button drawn in one of the shared styles.
class StyledButton : public QPushButton {
    Q_OBJECT

public:
    StyledButton(ButtonStyle style, const QString &text, QWidget *parent = nullptr);

    // 0 at rest, 1 fully pressed (animated over 0.1 s).
    qreal pressProgress() const { return m_progress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void animateTo(qreal target);

    ButtonStyleSpec m_spec;
    qreal m_progress = 0.0;
    QVariantAnimation *m_animation;
};

// The shared search field: a plain single-line field with the prompt
// "Rechercher", a grey rounded border and a magnifying glass inside it on the
// leading side. The text lives with the caller, updated at every keystroke.
class TextRecherche : public QWidget {
    Q_OBJECT

public:
    explicit TextRecherche(QWidget *parent = nullptr);

    QString texteCherche() const;
    void setTexteCherche(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }

    static constexpr int fieldMaximumWidth = 200;
    static constexpr int leadingPadding = 30;
    static constexpr int trailingPadding = 5;
    static constexpr int fieldHeight = 30;

signals:
    void texteChercheChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_edit;
};

// The one busy indicator of the screens: an indeterminate circular spinner
// (grey spokes turning) inside a red ring of line width 3. It turns only
// while shown.
class IndicateurChargement : public QWidget {
    Q_OBJECT

public:
    // `diameter`: of the ring, in logical pixels.
    explicit IndicateurChargement(int diameter = 36, QWidget *parent = nullptr);

    // The ring's colour (red unless told); an invalid colour draws the
    // spinner alone.
    void setRingColor(const QColor &color);
    bool isTurning() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_diameter;
    int m_step = 0;
    QColor m_ring;
    QTimer *m_timer;
};

// A capsule badge: its text in the tone's colour, on a capsule of the same
// colour made faint; set in by 10 left and right and 6 above and below.
class Pastille : public QLabel {
    Q_OBJECT

public:
    explicit Pastille(QWidget *parent = nullptr);

    void setTone(const QColor &color, qreal fillOpacity = 0.12);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tone;
    qreal m_fillOpacity = 0.12;
};

// A pop-up list whose chosen text, when longer than the field, ends in an
// ellipsis and is shown whole in the field's tip.
class ListeDeroulante : public QComboBox {
    Q_OBJECT

public:
    explicit ListeDeroulante(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The item delegate of lists and tables whose cells show texts to the
// operator: the texts in French typography.
class DelegueTexteFrancais : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
