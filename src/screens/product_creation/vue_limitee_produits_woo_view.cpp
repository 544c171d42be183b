/*
 * Builds and refreshes the screen on which recent WooCommerce products are analysed and ticked for
 * creation in Cogilog. The constructor lays out every widget once, then the screen model drives
 * them: each etatChanged signal runs actualiser, which reads the whole state again and sets texts,
 * visibility and enabled flags from it. User actions go the other way, from buttons, shop chooser
 * and table cells into the screen model or the table model. Cells are painted by a delegate rather
 * than built from live widgets, so that delegate also decides what a click does and which editor
 * opens. While a diagnosis runs, a veil carrying a still picture of the table covers it, and that
 * picture has to be taken before the veil is shown and the table disabled.
 */
#include "screens/product_creation/vue_limitee_produits_woo_view.h"

#include "app/app_settings.h"
#include "app/services.h"
#include "records/helpers.h"
#include "screens/product_creation/produits_table_model.h"
#include "screens/product_creation/vue_limitee_produits_woo_model.h"
#include "widgets/icons.h"
#include "widgets/shared_controls.h"
#include "woocommerce/network_manager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Shared by the delegate's size hint and the vertical header, so that both agree on one fixed row
// height.
constexpr int hauteurLigne = 44;

// Maps the assessment state, carried through the model as a plain int, to the colour of the badge:
// green for new, blue for already linked, orange for an existing code or name, red for a probable
// duplicate.
QColor couleurEtat(int state)
{
    switch (ProductCreationAssessmentState(state)) {
    case ProductCreationAssessmentState::newProduct:
        return couleurs::vert();
    case ProductCreationAssessmentState::mappedNeedsConfirmation:
    case ProductCreationAssessmentState::alreadyAlignedCurrentStore:
        return couleurs::bleu();
    case ProductCreationAssessmentState::existingCogilogCode:
    case ProductCreationAssessmentState::existingCogilogName:
        return couleurs::orange();
    case ProductCreationAssessmentState::probableDuplicate:
        return couleurs::rouge();
    }
    // Reached by any value that no case names. The switch has no default, so a state added to the
    // enum is painted grey until it gets its own case.
    return couleurs::gris();
}

QString texteSecondaireCss()
{
    return QStringLiteral("color: %1;").arg(couleurs::css(couleurs::texteSecondaire()));
}

// Starts from the widget's own font so that family and style carry over, then replaces only size
// and weight. Without a widget, the application font is the base.
QFont policeTaille(const QWidget *w, qreal points, bool bold = false)
{
    QFont f = w ? w->font() : QApplication::font();
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The column widths of the table: the date column as wide as the longest
// French date (every day and month name), the room it takes beyond its usual
// width given up by the product name, which elides with its full text in a
// tip. The table keeps its width.
QList<int> largeursAffichees(const QFont &font)
{
    QList<int> largeurs = ProduitsTableModel::largeursColonnes();
    const QFontMetrics fm(font);
    int plusLongue = 0;
    // Measures all 365 days instead of guessing the widest one, because the widest text depends on
    // the font as well as on the words. A date that convertDate rejects counts as an empty string
    // and so never widens the column.
    for (QDate jour(2026, 1, 1); jour.year() == 2026; jour = jour.addDays(1)) {
        const QString iso = QDateTime(jour, QTime(23, 59), QTimeZone::utc()).toString(Qt::ISODate);
        plusLongue = qMax(plusLongue, fm.horizontalAdvance(convertDate(iso).value_or(QString())));
    }
    // Ten pixels on each side match the inner margin used when the date cell is painted; eight
    // more are spare. A longest date of 170 pixels therefore asks for 198.
    const int voulue = plusLongue + 2 * 10 + 8;
    const int ajout = qMax(0, voulue - largeurs[ProduitsTableModel::Date]);
    // The name column never gives up more than what it has above 200 pixels. With a date column of
    // 150, a name column of 260 and a wanted width of 230, the lack is 80 but only 60 is taken:
    // the columns become 210 and 200, and their sum stays 410.
    const int pris = qMin(ajout, largeurs[ProduitsTableModel::Nom] - 200);
    largeurs[ProduitsTableModel::Date] += pris;
    largeurs[ProduitsTableModel::Nom] -= pris;
    return largeurs;
}

} // namespace

namespace {

// The header: one cell per column, the two account columns under one title.
class EnTeteProduits : public QHeaderView {
public:
    // Sections are fixed, so widths change only when code sets them, and clicks or the current
    // cell have no effect on the header's look.
    explicit EnTeteProduits(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
    }

    // The width stays the base class's own; the height is forced to 46 so that the account columns
    // can hold two lines of 23 pixels each.
    QSize sizeHint() const override { return QSize(QHeaderView::sizeHint().width(), 46); }

protected:
    // Paints each cell completely without calling the base class. The account branch returns
    // early, so each of the two exits has its own restore to balance the save at the top.
    void paintSection(QPainter *p, const QRect &rect, int section) const override
    {
        p->save();
        const QColor border = couleurs::bordure();
        QFont bold = font();
        bold.setBold(true);
        if (section == ProduitsTableModel::CompteVentes || section == ProduitsTableModel::CompteAchats) {
            p->fillRect(rect, couleurs::opacite(couleurs::vert(), 0.2));
            QFont small = bold;
            small.setPointSizeF(10 * 0.75 + 2);
            const QRect top(rect.left(), rect.top(), rect.width(), rect.height() / 2);
            const QRect bottom(rect.left(), rect.top() + rect.height() / 2, rect.width(), rect.height() / 2);
            // The shared title, drawn across both cells from the first one.
            QRect both = top;
            // Both cells compute the same double-width rectangle and each shows its own half. With
            // cells 80 wide and the sales cell at x 500, it takes 500 to 660; the purchases cell
            // at 580 moves back by 80 and gets the same span. This holds only while the two
            // columns are neighbours, in this order and of equal width.
            if (section == ProduitsTableModel::CompteVentes)
                both.setWidth(rect.width() * 2);
            else
                both.moveLeft(rect.left() - rect.width()), both.setWidth(rect.width() * 2);
            // Without the clip, each cell would draw its copy of the title over its neighbour. It
            // is lifted again before the outline is drawn.
            p->setClipRect(rect);
            p->setFont(font());
            p->setPen(palette().color(QPalette::WindowText));
            p->drawText(both, Qt::AlignCenter, QStringLiteral("Comptes Comptables"));
            p->setFont(small);
            p->drawText(bottom, Qt::AlignCenter,
                        section == ProduitsTableModel::CompteVentes ? QStringLiteral("Ventes")
                                                                    : QStringLiteral("Achats"));
            p->setClipping(false);
            p->setPen(border);
            // The outline of the pair; between the two cells only under the title.
            const QPoint middle(0, rect.height() / 2);
            if (section == ProduitsTableModel::CompteVentes) {
                p->drawLine(rect.topLeft(), rect.bottomLeft());
                p->drawLine(rect.topRight() + middle, rect.bottomRight());
            } else {
                p->drawLine(rect.topRight(), rect.bottomRight());
            }
            p->drawLine(rect.bottomLeft(), rect.bottomRight());
            p->drawLine(rect.topLeft(), rect.topRight());
            p->restore();
            return;
        }
        const QString title = model()->headerData(section, Qt::Horizontal).toString();
        if (section == ProduitsTableModel::Creation) {
            p->fillRect(rect, couleurs::opacite(couleurs::orange(), 0.2));
            p->setFont(bold);
            p->setPen(couleurs::rouge());
            p->drawText(rect, Qt::AlignCenter, title);
        } else {
            p->fillRect(rect, couleurs::bordure());
            p->setFont(bold);
            p->setPen(palette().color(QPalette::WindowText));
            p->drawText(rect.adjusted(10, 7, -10, -7), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
            p->setPen(border);
            // A one-pixel outline drawn with drawRect extends one pixel past the rectangle's width
            // and height, so both are reduced by one to keep it inside the section.
            p->drawRect(rect.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }
};

// The cells of a row: painted pickers, badge and tick; editors for the
// account fields and the family; a menu for the VAT rate.
class DelegueProduits : public QStyledItemDelegate {
public:
    // The view is the parent and so frees the delegate, which setItemDelegate alone would not do.
    // The screen model is kept by reference and must outlive the delegate.
    DelegueProduits(VueLimiteeProduitsWooModel &screen, QTableView *view)
        : QStyledItemDelegate(view)
        , m_screen(screen)
        , m_view(view)
    { }

    // Gives the button's place to both paint and editorEvent, so the area that reacts is exactly
    // the one drawn. In a cell at the origin, 200 wide and 44 high, right() is 199, so the button
    // starts at x 119 and y 11.
    static QRect boutonRapprocher(const QRect &cell)
    {
        return QRect(cell.right() - 4 - 76, cell.top() + (cell.height() - 22) / 2, 76, 22);
    }

    // Draws from the model's roles and the view's palette, without the base class, so no selection
    // or focus mark ever appears. Each column has its own case, and a column without one gets just
    // the background.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        const QColor border = couleurs::bordure();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(r, couleurs::fondDeListe());
        // This is 10 points, the same size the constructor passes to largeursAffichees. If the two
        // drift apart, the date column is measured with the wrong font and dates may be cut.
        const QFont cellFont = policeTaille(m_view, 12 * 0.75 + 1);
        p->setFont(cellFont);
        switch (index.column()) {
        case ProduitsTableModel::Id:
        case ProduitsTableModel::Nom:
        case ProduitsTableModel::Date: {
            const QString text = index.data().toString();
            p->setPen(option.palette.color(QPalette::Text));
            const QRect inner = r.adjusted(10, 7, -10, -7);
            p->drawText(inner, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        QFontMetrics(cellFont).elidedText(text, Qt::ElideRight, inner.width()));
            p->setPen(border);
            // With antialiasing on, a one-pixel line is sharp only when centred on a pixel; the
            // half-pixel inset places it there instead of blurring it over two.
            p->drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        }
        case ProduitsTableModel::CompteVentes:
        case ProduitsTableModel::CompteAchats: {
            // This looks like an input field but is only painted; the real editor is laid over it
            // when editing starts.
            const QRect field = r.adjusted(4, 8, -4, -8);
            p->setPen(couleurs::opacite(couleurs::gris(), 0.7));
            p->setBrush(couleurs::blanc());
            p->drawRoundedRect(field, 4, 4);
            p->setPen(option.palette.color(QPalette::Text));
            p->drawText(field.adjusted(4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
            break;
        }
        case ProduitsTableModel::Famille:
        case ProduitsTableModel::TVA: {
            // The two pickers share one drawing and differ in inset, outline, corner radius and
            // font size. They behave differently too: the family opens an editor, the VAT rate
            // opens a menu from editorEvent.
            const bool famille = index.column() == ProduitsTableModel::Famille;
            const QRect box = famille ? r.adjusted(8, 8, -8, -8) : r.adjusted(4, 8, -4, -8);
            p->setPen(famille ? QPen(couleurs::opacite(couleurs::gris(), 0.6)) : QPen(Qt::NoPen));
            p->setBrush(famille ? couleurs::fondDeListe() : couleurs::opacite(couleurs::bordure(), 0.1));
            p->drawRoundedRect(box, famille ? 5 : 8, famille ? 5 : 8);
            p->setPen(option.palette.color(QPalette::Text));
            p->setFont(policeTaille(m_view, famille ? 10 : 9));
            // The sixteen pixels kept free on the right are for the chevron, which is centred nine
            // pixels from the edge, so a long label is elided before it reaches the arrow.
            const QRect text = box.adjusted(6, 0, -16, 0);
            p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(p->font()).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
            // The chevron of a picker.
            const QPointF c(box.right() - 9, box.center().y());
            QPainterPath chevron;
            chevron.moveTo(c + QPointF(-3.5, -1.5));
            chevron.lineTo(c + QPointF(0, 2));
            chevron.lineTo(c + QPointF(3.5, -1.5));
            p->setPen(QPen(couleurs::texteSecondaire(), 1.4));
            p->setBrush(Qt::NoBrush);
            p->drawPath(chevron);
            break;
        }
        case ProduitsTableModel::Diagnostic: {
            const QColor color = couleurEtat(index.data(ProduitsTableModel::EtatDiagnosticRole).toInt());
            QFont badge = policeTaille(m_view, 7.5, true);
            p->setFont(badge);
            const QString title = index.data().toString();
            // The badge is as wide as its text plus eight pixels on each side and is not elided,
            // so longer titles make a longer pill.
            const int w = QFontMetrics(badge).horizontalAdvance(title) + 16;
            const QRect pill(r.left() + 6, r.top() + (r.height() - 20) / 2, w, 20);
            QColor back = color;
            back.setAlphaF(0.12);
            p->setPen(Qt::NoPen);
            p->setBrush(back);
            p->drawRoundedRect(pill, 10, 10);
            p->setPen(color);
            p->drawText(pill, Qt::AlignCenter, title);
            // The button exists only as paint. The same role is tested again in editorEvent, so a
            // row that shows no button does not react to a click there either.
            if (index.data(ProduitsTableModel::RapprochableRole).toBool()) {
                const QRect b = boutonRapprocher(r);
                p->setPen(Qt::NoPen);
                p->setBrush(couleurs::bleuVif());
                p->drawRoundedRect(b, 5, 5);
                p->setPen(couleurs::blanc());
                p->setFont(policeTaille(m_view, 8.5));
                p->drawText(b, Qt::AlignCenter, QStringLiteral("Rapprocher"));
            }
            break;
        }
        case ProduitsTableModel::Creation: {
            const bool enabled = index.data(ProduitsTableModel::CochableRole).toBool();
            const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            // A row that cannot be ticked stays visible but faint. The opacity covers everything
            // drawn afterwards in this cell, the tick included, until the restore at the end.
            p->setOpacity(enabled ? 1.0 : 0.2);
            // An 18-pixel box centred in a 24-pixel area set 15 pixels from the right edge. In a
            // row of 44 pixels, the area starts 10 pixels down and the box 13.
            const QRectF box(r.right() - 15 - 24 + 3, r.top() + (r.height() - 24) / 2.0 + 3, 18, 18);
            p->setPen(QPen(couleurs::bleu(), 1.6));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(box, 3.5, 3.5);
            if (on) {
                QPainterPath tick;
                tick.moveTo(box.left() + 4, box.center().y());
                tick.lineTo(box.left() + 7.5, box.bottom() - 4.5);
                tick.lineTo(box.right() - 3.5, box.top() + 4);
                p->setPen(QPen(couleurs::bleu(), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p->drawPath(tick);
            }
            break;
        }
        default:
            break;
        }
        p->restore();
    }

    // Reports the base width of the column, not the width after the date column has been enlarged;
    // the widths in force are set in the screen's constructor. A column beyond the list gives 0.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return QSize(ProduitsTableModel::largeursColonnes().value(index.column()), hauteurLigne);
    }

    // Decides which cells can be edited in place: the family with a list, the name with a
    // read-only field, the accounts with the standard editor. Returning null for the other columns
    // means no editor opens there, and ticks, buttons and VAT rates are handled in editorEvent.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() == ProduitsTableModel::Famille) {
            auto *combo = new QComboBox(parent);
            // Each entry shows the family's name and carries its id, as a qint64 so that findData
            // in setEditorData compares values of the same type.
            for (const FamilleCogilog &f : m_screen.famillesCogilog())
                combo->addItem(f.nom, QVariant::fromValue<qint64>(f.id));
            // The activated signal comes from a user's choice and not from setCurrentIndex, so
            // filling in the current family does not commit it. Commit must precede close, because
            // closing the editor gives it up for deletion. The cast is needed since this method is
            // const while the signals are not.
            QObject::connect(combo, &QComboBox::activated, combo, [this, combo] {
                auto *self = const_cast<DelegueProduits *>(this);
                emit self->commitData(combo);
                emit self->closeEditor(combo);
            });
            return combo;
        }
        if (index.column() == ProduitsTableModel::Nom) {
            auto *edit = new QLineEdit(parent);
            // Read-only rather than disabled, so the full name can be scrolled, selected and
            // copied even when the cell shows it elided.
            edit->setReadOnly(true);
            edit->setFrame(false);
            return edit;
        }
        if (index.column() == ProduitsTableModel::CompteVentes || index.column() == ProduitsTableModel::CompteAchats)
            return QStyledItemDelegate::createEditor(parent, option, index);
        return nullptr;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            const int at = combo->findData(
                QVariant::fromValue<qint64>(index.data(ProduitsTableModel::FamilleIdRole).toLongLong()));
            // A family id that is not in the list leaves the first entry shown rather than an
            // empty box.
            combo->setCurrentIndex(at < 0 ? 0 : at);
            // Delayed to the next turn of the event loop, once the view has placed and shown the
            // editor; opened at once, the list could appear in the wrong place. With the combo as
            // context, the call is dropped if the editor is destroyed first.
            QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // The name field only displays, so closing it must not write anything back to the model.
        if (index.column() == ProduitsTableModel::Nom)
            return;
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            // The id is stored under its own role, not the visible name, so two families with the
            // same name stay distinct.
            model->setData(index, combo->currentData(), ProduitsTableModel::FamilleIdRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override
    {
        // The account editor is one pixel larger on each side than the painted field and so hides
        // it fully. The name editor leaves 20 pixels free below: in a row of 44 it is 21 high and
        // sits on the line of text painted at the top.
        if (index.column() == ProduitsTableModel::Famille)
            editor->setGeometry(option.rect.adjusted(6, 6, -6, -6));
        else if (index.column() == ProduitsTableModel::Nom)
            editor->setGeometry(option.rect.adjusted(6, 3, -6, -20));
        else
            editor->setGeometry(option.rect.adjusted(3, 7, -3, -7));
    }

    // Handles clicks on cells that are only painted. It acts on the release of the left button;
    // returning true marks the click as used, while false lets the view go on with it.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        switch (index.column()) {
        case ProduitsTableModel::Creation: {
            // A locked row still consumes the click, so nothing else reacts to it and the tick
            // does not change.
            if (!index.data(ProduitsTableModel::CochableRole).toBool())
                return true;
            const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            // The whole cell toggles, not just the small box. The delegate only sends the new
            // state; the tick is drawn from what the model then reports.
            model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
        case ProduitsTableModel::Diagnostic:
            if (index.data(ProduitsTableModel::RapprochableRole).toBool()
                && boutonRapprocher(option.rect).contains(mouse->position().toPoint())) {
                // The cast relies on the table showing ProduitsTableModel directly. With a proxy
                // model in between, both the type and the row number would be wrong.
                static_cast<ProduitsTableModel *>(model)->rapprocher(index.row());
                return true;
            }
            return false;
        case ProduitsTableModel::TVA: {
            // Shown without waiting: the choice arrives through the menu's signal.
            auto *menu = new QMenu(m_view);
            // Each click builds a new menu, so closed ones must free themselves or they would pile
            // up under the view.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            for (const TauxTVACogilog &t : m_screen.networkManager().tvaCogilog()) {
                QAction *action = menu->addAction(libelleTauxTVA(t.taux));
                action->setData(QVariant::fromValue<qint64>(t.id));
            }
            // The menu does not block, so rows may change while it is open. A persistent index
            // follows its row when others are inserted or removed and turns invalid if its own row
            // goes, in which case the choice is dropped.
            const QPersistentModelIndex target(index);
            QObject::connect(menu, &QMenu::triggered, model, [model, target](QAction *chosen) {
                if (target.isValid())
                    model->setData(target, chosen->data(), ProduitsTableModel::TauxIdRole);
            });
            menu->popup(m_view->viewport()->mapToGlobal(option.rect.bottomLeft()));
            return true;
        }
        default:
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        }
    }

private:
    VueLimiteeProduitsWooModel &m_screen;
    QTableView *m_view;
};

// The help sign beside the creation button.
class SigneAide : public QWidget {
public:
    explicit SigneAide(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(24, 24);
        setToolTip(QStringLiteral("Seuls les produits marqués « Nouveau » peuvent être sélectionnés. Les produits déjà "
                                  "connus ou suspects doivent d'abord être rapprochés."));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        icons::symbol(QStringLiteral("questionmark.circle"), couleurs::texteSecondaire()).paint(&p, rect());
    }
};

// The table frame: the background colour clipped to rounded corners.
class CadreTableau : public QWidget {
public:
    explicit CadreTableau(QWidget *parent)
        : QWidget(parent)
    { }
    // Null until the screen's constructor has created the veil, hence the test in resizeEvent.
    QWidget *voile = nullptr;

protected:
    // The veil is in no layout, so nothing else would resize it when the frame alone changes size,
    // for instance when the loading indicator above appears or goes.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (voile)
            voile->setGeometry(rect());
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, couleurs::fondDeListe());
    }
};

} // namespace

// The veil over the table while the diagnosis runs.
// It shows a softened picture of the table taken when the diagnosis starts:
// the table itself is not drawn again under the banner's spinner.
class Voile : public QWidget {
public:
    explicit Voile(QWidget *parent)
        : QWidget(parent)
    {
        // Tells Qt not to clear the background before painting. In return paintEvent must cover
        // the whole requested area itself, which its first fill does.
        setAttribute(Qt::WA_OpaquePaintEvent);
        auto *outer = new QVBoxLayout(this);
        outer->setAlignment(Qt::AlignCenter);
        auto *card = new QWidget(this);
        card->setObjectName(QStringLiteral("banniereDiagnostic"));
        card->setAttribute(Qt::WA_StyledBackground, true);
        // The selector names the card so that its background and rounded corners do not spread to
        // the labels inside it.
        card->setStyleSheet(QStringLiteral("#banniereDiagnostic { background: %1; border-radius: 12px; }")
                                .arg(couleurs::css(couleurs::opacite(couleurs::jaune(), 0.8))));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(24, 20, 24, 20);
        column->setSpacing(12);
        auto *spinner = new IndicateurChargement(34, card);
        spinner->setRingColor(QColor());
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        auto *title = new QLabel(QStringLiteral("Diagnostic des produits en cours"), card);
        title->setFont(policeTaille(this, 13, true));
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto *detail = new QLabel(
            QStringLiteral("Recherche des rapprochements existants et des codes produits deja presents dans Cogilog."),
            card);
        detail->setWordWrap(true);
        detail->setAlignment(Qt::AlignCenter);
        detail->setFixedWidth(320);
        // With the width fixed, the height of the wrapped text can be worked out once and
        // reserved, so the layout cannot squeeze the last line. Word wrap has to be on before this
        // is asked.
        detail->setMinimumHeight(detail->heightForWidth(320));
        detail->setStyleSheet(texteSecondaireCss());
        column->addWidget(detail, 0, Qt::AlignHCenter);
        outer->addWidget(card, 0, Qt::AlignCenter);
    }

    // A picture of what lies under the veil, softened once.
    void setFond(const QPixmap &picture)
    {
        // A null picture empties the background and releases the memory; actualiser passes one as
        // soon as the veil is no longer wanted.
        if (picture.isNull()) {
            m_fond = QPixmap();
            return;
        }
        // Kept at half size and drawn back at full size: the softening.
        m_fond = picture.scaled(picture.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        // Only the requested area is painted, so refreshing a small part such as the spinner does
        // not redraw the entire picture.
        p.fillRect(event->rect(), couleurs::fondDeListe());
        if (!m_fond.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRectF target = event->rect();
            // The stored picture is half size, so each value is halved: a repaint at x 100, y 40,
            // 60 wide and 20 high reads 50, 20, 30 and 10. Floating-point rectangles keep odd
            // positions exact, 101 giving 50.5, so partial repaints line up with each other.
            const QRectF source(target.x() / 2, target.y() / 2, target.width() / 2, target.height() / 2);
            p.drawPixmap(target, m_fond, source);
        }
        p.fillRect(event->rect(), couleurs::opacite(couleurs::noir(), 0.04));
    }

private:
    QPixmap m_fond;
};

// Creates every widget once, with its fixed texts and connections. Labels that depend on state are
// left empty here and filled by the call to actualiser at the end, which must stay last because it
// touches nearly all of them.
VueLimiteeProduitsWoo::VueLimiteeProduitsWoo(Services &services, QWidget *parent)
    : QWidget(parent)
    , m_model(new VueLimiteeProduitsWooModel(services, this))
{
    setObjectName(QStringLiteral("VueLimiteeProduitsWoo"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, couleurs::cogilog());
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    // Narrower side margins than the screen's 24 points, so that the whole
    // 1370-point table fits a window of the minimum width (1400).
    column->setContentsMargins(8, 10, 8, 16);
    column->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("CRÉATION DE PRODUITS COGILOG"), this);
    title->setFont(policeTaille(this, 22, true));
    column->addWidget(title);

    // Shop row.
    auto *shopRow = new QHBoxLayout;
    shopRow->setSpacing(12);
    m_texteBoutique = new QLabel(this);
    m_texteBoutique->setFont(policeTaille(this, 11.5, true));
    m_titreBoutique = new QLabel(QStringLiteral("Boutique"), this);
    m_titreBoutique->setFont(policeTaille(this, 11.5, true));
    m_selecteurBoutique = new QComboBox(this);
    m_selecteurBoutique->setFixedWidth(260);
    // The title beside it names the chooser for assistive technologies.
    m_titreBoutique->setBuddy(m_selecteurBoutique);
    m_legende = new QLabel(this);
    m_legende->setWordWrap(true);
    m_legende->setFixedWidth(420);
    m_legende->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_legende->setFont(policeTaille(this, 9));
    m_legende->setStyleSheet(texteSecondaireCss());
    shopRow->addWidget(m_texteBoutique, 0, Qt::AlignTop);
    shopRow->addWidget(m_titreBoutique, 0, Qt::AlignTop);
    shopRow->addWidget(m_selecteurBoutique, 0, Qt::AlignTop);
    shopRow->addStretch(1);
    shopRow->addSpacing(12);
    shopRow->addWidget(m_legende, 0, Qt::AlignTop | Qt::AlignRight);
    column->addLayout(shopRow);

    // Count row.
    auto *countRow = new QHBoxLayout;
    countRow->setSpacing(12);
    auto *prompt = new QLabel(QStringLiteral("Choisissez un nombre de produits WooCommerce récents à analyser"), this);
    prompt->setFont(policeTaille(this, 11.5, true));
    countRow->addWidget(prompt);
    for (const int n : {10, 20, 50, 100}) {
        auto *button = new StyledButton(ButtonStyle::BoutonBleuMoinsEpais, QString::number(n), this);
        button->setMinimumWidth(80 + 6);
        button->setFixedWidth(86);
        // The count is captured by value, so each button keeps its own number after the loop ends.
        connect(button, &QPushButton::clicked, m_model, [this, n] { m_model->afficherProduitsRecents(n); });
        m_boutonsNombre.append(button);
        countRow->addWidget(button);
    }
    countRow->addStretch(1);
    m_groupeCreation = new QWidget(this);
    auto *creation = new QHBoxLayout(m_groupeCreation);
    creation->setContentsMargins(0, 0, 0, 0);
    creation->setSpacing(8);
    auto *generating = new IndicateurChargement(16, m_groupeCreation);
    generating->setRingColor(QColor());
    // actualiser finds the spinner by this name; if only one of the two strings changes, the
    // spinner is no longer found and its visibility stops being updated.
    generating->setObjectName(QStringLiteral("spinnerGeneration"));
    m_boutonCreation = new StyledButton(ButtonStyle::BoutonRouge2, QString(), m_groupeCreation);
    connect(m_boutonCreation, &QPushButton::clicked, m_model,
            &VueLimiteeProduitsWooModel::demanderConfirmationCreation);
    creation->addWidget(generating);
    creation->addWidget(m_boutonCreation);
    creation->addWidget(new SigneAide(m_groupeCreation));
    countRow->addWidget(m_groupeCreation);
    column->addLayout(countRow);

    // Loading indicator.
    m_indicateur = new QWidget(this);
    auto *loading = new QVBoxLayout(m_indicateur);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(8);
    loading->addWidget(new IndicateurChargement(33, m_indicateur), 0, Qt::AlignHCenter);
    m_texteChargement = new QLabel(m_indicateur);
    m_texteChargement->setFont(policeTaille(this, 9));
    m_texteChargement->setStyleSheet(texteSecondaireCss());
    loading->addWidget(m_texteChargement, 0, Qt::AlignHCenter);
    column->addWidget(m_indicateur);

    // Product table.
    auto *cadre = new CadreTableau(this);
    m_cadreTableau = cadre;
    m_cadreTableau->setMinimumHeight(300);
    auto *frame = new QGridLayout(m_cadreTableau);
    frame->setContentsMargins(0, 0, 0, 0);
    m_tableau = new QTableView(m_cadreTableau);
    m_tableau->setObjectName(QStringLiteral("tableauProduits"));
    // The header is replaced before the widths are set, because column widths live in the header
    // and would be lost with the old one.
    m_tableau->setHorizontalHeader(new EnTeteProduits(m_tableau));
    m_tableau->setModel(m_model->lignes());
    m_tableau->setItemDelegate(new DelegueProduits(*m_model, m_tableau));
    m_tableau->verticalHeader()->hide();
    m_tableau->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tableau->verticalHeader()->setDefaultSectionSize(hauteurLigne);
    m_tableau->setShowGrid(false);
    m_tableau->setSelectionMode(QAbstractItemView::NoSelection);
    // With all triggers on, moving to a cell is enough to open its editor, provided the model
    // marks it editable and the delegate creates one.
    m_tableau->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_tableau->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableau->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableau->setFrameShape(QFrame::NoFrame);
    m_tableau->setMouseTracking(true);
    const QList<int> largeurs = largeursAffichees(policeTaille(m_tableau, 12 * 0.75 + 1));
    // Sections exist only once a model is set, so this has to follow setModel. The list must hold
    // at least ColumnCount widths, as at() does not accept an index beyond its end.
    for (int c = 0; c < ProduitsTableModel::ColumnCount; ++c)
        m_tableau->setColumnWidth(c, largeurs.at(c));
    m_tableau->horizontalHeader()->setStretchLastSection(false);
    frame->addWidget(m_tableau, 0, 0);
    m_texteTableauVide = new QLabel(m_cadreTableau);
    m_texteTableauVide->setObjectName(QStringLiteral("texteTableauVide"));
    m_texteTableauVide->setWordWrap(true);
    m_texteTableauVide->setAlignment(Qt::AlignCenter);
    m_texteTableauVide->setContentsMargins(40, 20, 40, 20);
    m_texteTableauVide->setStyleSheet(texteSecondaireCss());
    m_texteTableauVide->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_texteTableauVide->hide();
    // Placed in the same grid cell as the table, so the message lies over it and takes no room of
    // its own.
    frame->addWidget(m_texteTableauVide, 0, 0);
    m_voile = new Voile(m_cadreTableau);
    // The same object as m_voile, kept under its real type because setFond does not exist on
    // QWidget.
    m_voileFond = static_cast<Voile *>(m_voile);
    m_voile->hide();
    cadre->voile = m_voile;
    // The table is the only row with a stretch factor, so it receives the height the others leave
    // over.
    column->addWidget(m_cadreTableau, 1);

    // File location.
    m_boutonEmplacement = new StyledButton(ButtonStyle::BoutonBleu, QString(), this);
    connect(m_boutonEmplacement, &QPushButton::clicked, m_model,
            &VueLimiteeProduitsWooModel::actionOuvrirDossierDocuments);
    column->addWidget(m_boutonEmplacement, 0, Qt::AlignLeft);

    connect(m_model, &VueLimiteeProduitsWooModel::etatChanged, this, &VueLimiteeProduitsWoo::actualiser);
    connect(m_selecteurBoutique, &QComboBox::activated, this, [this](int at) {
        // The list is being rebuilt by code at that moment, so a signal must not be taken for a
        // user's choice.
        if (m_majBoutiques)
            return;
        const QString id = m_selecteurBoutique->itemData(at).toString();
        // Choosing the shop that is already active does nothing. Despite its name,
        // nomBoutiqueActive is compared with the id stored in each entry.
        if (id != m_model->nomBoutiqueActive())
            m_model->choisirBoutique(id);
    });
    actualiser();
}

// Shows plain text for zero or one shop and the chooser from two upwards, then brings the list and
// the current entry in line with the settings.
void VueLimiteeProduitsWoo::actualiserBoutiques()
{
    const QList<WooStoreConfiguration> shops = m_model->appSettings().configuredStores();
    const bool picker = shops.size() >= 2;
    m_texteBoutique->setVisible(!picker);
    m_titreBoutique->setVisible(picker);
    m_selecteurBoutique->setVisible(picker);
    m_texteBoutique->setText(typographie::francaise(m_model->texteBoutique()));
    m_texteBoutique->setStyleSheet(m_model->appSettings().activeStore() ? QString() : texteSecondaireCss());
    m_majBoutiques = true;
    // The list is rebuilt only if the count, an id or a displayed name differs. This method runs
    // on every state change, and clearing the list each time would disturb a chooser the user has
    // open.
    bool same = m_selecteurBoutique->count() == shops.size();
    for (int i = 0; same && i < shops.size(); ++i)
        same = m_selecteurBoutique->itemData(i).toString() == shops.at(i).id
            && m_selecteurBoutique->itemText(i) == shops.at(i).displayName();
    if (!same) {
        m_selecteurBoutique->clear();
        for (const WooStoreConfiguration &s : shops)
            m_selecteurBoutique->addItem(s.displayName(), s.id);
    }
    // Looked up after any rebuild, because adding the first entry to an empty combo box selects it
    // by itself. When no entry matches the active shop, findData gives -1 and the chooser shows no
    // selection.
    const int current = m_selecteurBoutique->findData(m_model->nomBoutiqueActive());
    if (current != m_selecteurBoutique->currentIndex())
        m_selecteurBoutique->setCurrentIndex(current);
    m_majBoutiques = false;
    const QString legende = m_model->legendeDiagnostic();
    m_legende->setText(typographie::francaise(legende));
    m_legende->setVisible(!legende.isEmpty());
}

// Can be called at any time and as often as needed: it derives everything from the screen model
// and keeps no state between calls, apart from testing whether the veil is already showing.
void VueLimiteeProduitsWoo::actualiser()
{
    actualiserBoutiques();
    const bool shop = m_model->appSettings().activeStore().has_value();
    for (StyledButton *b : std::as_const(m_boutonsNombre))
        b->setEnabled(shop);

    m_groupeCreation->setVisible(m_model->afficheBoutonCreatProd());
    m_boutonCreation->setEnabled(!m_model->generationFichierEnCours());
    m_boutonCreation->setText(m_model->libelleBoutonCreationProduits());
    if (auto *spinner = m_groupeCreation->findChild<QWidget *>(QStringLiteral("spinnerGeneration")))
        spinner->setVisible(m_model->generationFichierEnCours());

    m_indicateur->setVisible(m_model->chargementVisible());
    m_texteChargement->setText(m_model->texteChargement());
    // An absent value hides the message; a present one shows it over the table.
    const std::optional<QString> vide = m_model->texteTableauVide();
    m_texteTableauVide->setText(typographie::francaise(vide.value_or(QString())));
    m_texteTableauVide->setVisible(vide.has_value());

    const bool diagnosing = m_model->diagnosticProduitsEnCours();
    const bool veiled = m_model->banniereVisible();
    // Taken on the way from hidden to shown, before the table is disabled, so the picture keeps
    // the normal colours. Later refreshes during the same diagnosis keep the first picture. If the
    // screen itself is hidden, isVisible is false for the veil too, and each refresh then takes a
    // new one.
    if (veiled && !m_voile->isVisible()) {
        m_voileFond->setFond(m_tableau->grab());
        m_voile->setVisible(true);
        placerVoile();
    }
    // Disabling follows the diagnosis flag while the veil follows the banner flag, so the table
    // can be blocked without being covered.
    m_tableau->setEnabled(!diagnosing);
    m_voile->setVisible(veiled);
    if (!veiled)
        m_voileFond->setFond(QPixmap());
    placerVoile();

    m_boutonEmplacement->setVisible(m_model->afficheBoutonEmplacementFichier());
    m_boutonEmplacement->setText(m_model->libelleBoutonEmplacementFichier());
}

// The veil is a child of the frame, so the frame's own rectangle is the right coordinate system.
// Raising it keeps it above the table and the empty-table message, which are its siblings.
void VueLimiteeProduitsWoo::placerVoile()
{
    m_voile->setGeometry(m_cadreTableau->rect());
    m_voile->raise();
}

void VueLimiteeProduitsWoo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout may not have resized the frame yet at this point; the frame's own resizeEvent
    // then fits the veil to the final size.
    placerVoile();
}
