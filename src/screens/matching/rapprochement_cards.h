#pragma once

// The shared look of the matching panel and its screens: the section card,
// the default-shop card, the options menu button, capsule badges and the
// text styles.

#include "app/couleurs.h"
#include "screens/matching/rapprochement_cards_model.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

class QVBoxLayout;
class ElidedLabel;

namespace matching_style {

QColor toneColor(CardTone tone);
QColor secondaryColor();
// The colour of the panel's header card.
QColor couleurCogilog();

QFont title2(const QFont &base);
QFont title3(const QFont &base);
QFont headline(const QFont &base);
QFont subheadline(const QFont &base);
QFont caption(const QFont &base, bool semibold = false);

// A label in one of the text styles, wrapping unless told otherwise.
QLabel *label(const QString &text, const QFont &font, const QColor &color = QColor(), QWidget *parent = nullptr,
              bool wrap = true);
// A capsule badge: the text in the tone's colour on the same colour, faint.
QLabel *badge(const QString &text, CardTone tone, QWidget *parent = nullptr);
void setBadge(QLabel *badge, const QString &text, CardTone tone);
// A notice box: wrapped text on a faint yellow plate with a yellow outline.
QFrame *noticeBox(QWidget *parent = nullptr);

} // namespace matching_style

// A card framing its content on a tinted, rounded plate with a faint shadow
// and outline; the content is stacked vertically, 14 apart, set in by 18.
class RapprochementSectionCard : public QFrame {
    Q_OBJECT

public:
    explicit RapprochementSectionCard(const QColor &backgroundColor = couleurs::blanc(), qreal backgroundOpacity = 0.72,
                                      QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_layout; }
    void addWidget(QWidget *widget);
    QColor backgroundColor() const { return m_color; }
    qreal backgroundOpacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    qreal m_opacity;
    QVBoxLayout *m_layout;
};

// The card that names the shop of single-shop actions, its code mode and the
// number of complete shops.
class RapprochementDefaultStoreCard : public RapprochementSectionCard {
    Q_OBJECT

public:
    explicit RapprochementDefaultStoreCard(QWidget *parent = nullptr);

    void setContent(const DefaultStoreCardContent &content);

    QString storeNameText() const;
    QString badgeText() const;

private:
    QLabel *m_icon;
    QLabel *m_title;
    ElidedLabel *m_name;
    QLabel *m_hint;
    QLabel *m_badge;
    QLabel *m_count;
    QString m_fullName;
};

// The options menu button: "Options" with an ellipsis symbol on a faint grey
// plate; its menu belongs to the screen.
class RapprochementOptionsMenuLabel : public QToolButton {
    Q_OBJECT

public:
    explicit RapprochementOptionsMenuLabel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;
};

// A label limited to one line that elides what does not fit.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    QSize minimumSizeHint() const override;

private:
    void elide();
    QString m_text;
};
