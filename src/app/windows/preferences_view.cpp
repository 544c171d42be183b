/*
 * Shows the settings as a sheet over a PreferencesModel, which holds the values being edited. Data
 * goes round in one direction: what the operator types or clicks is passed to the model, the model
 * signals a change, and refresh() copies its state back into the widgets. The constructor builds
 * both sections before it connects that signal, because refresh() uses their widgets without
 * checking them. Showing the sheet loads the draft, and only "Sauvegarder" calls the model's
 * save().
 */
#include "app/windows/preferences_view.h"

#include "app/app_settings.h"
#include "widgets/shared_controls.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

enum class TextStyle { Title, Title2, Headline, Subheadline, Body, BodyMedium, Caption, Caption2 };

// Applies the French spacing to the text given here only. A later setText() on the label bypasses
// it, so code that fills a label afterwards must call francaise() itself where it is wanted. Sizes
// are multiples of the default font: from 10 points, Title gives 17 and Caption 8.5.
QLabel *text(const QString &content, TextStyle style, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(typographie::francaise(content), parent);
    label->setWordWrap(true);
    QFont f = label->font();
    const qreal base = f.pointSizeF();
    switch (style) {
    case TextStyle::Title:
        f.setPointSizeF(base * 1.7);
        f.setBold(true);
        break;
    case TextStyle::Title2:
        f.setPointSizeF(base * 1.35);
        f.setBold(true);
        break;
    case TextStyle::Headline:
        f.setBold(true);
        break;
    case TextStyle::Subheadline:
        f.setPointSizeF(base * 0.93);
        break;
    case TextStyle::Body:
        break;
    case TextStyle::BodyMedium:
        f.setWeight(QFont::Medium);
        break;
    case TextStyle::Caption:
        f.setPointSizeF(base * 0.85);
        break;
    case TextStyle::Caption2:
        f.setPointSizeF(base * 0.8);
        break;
    }
    label->setFont(f);
    if (secondary) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, couleurs::texteSecondaire());
        label->setPalette(pal);
    }
    return label;
}

// A block of the sheet: padded 20, on a rounded grey plate.
QFrame *block(QWidget *parent, QVBoxLayout **layout)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("bloc"));
    // The rule names the object because QLabel is itself a QFrame: a plain "QFrame" selector would
    // give each label inside the block a plate of its own.
    frame->setStyleSheet(QStringLiteral("QFrame#bloc { background-color: %1; border-radius: 10px; }")
                             .arg(couleurs::css(couleurs::opacite(couleurs::bordure(), 0.1))));
    // The layout belongs to the frame; the caller receives it through the out parameter only to
    // fill it.
    auto *l = new QVBoxLayout(frame);
    l->setContentsMargins(20, 20, 20, 20);
    l->setSpacing(10);
    *layout = l;
    return frame;
}

// The password mode masks what is displayed; text() and the edit signals still carry the real
// characters.
QLineEdit *entry(const QString &prompt, bool secure, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setPlaceholderText(prompt);
    if (secure)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// setText() moves the cursor to the end and clears the undo history. When refresh() follows an
// edit made in the field itself, the texts already match and the cursor stays where the operator
// is typing.
void setIfDifferent(QLineEdit *edit, const QString &value)
{
    if (edit->text() != value)
        edit->setText(value);
}

} // namespace

PreferencesView::PreferencesView(AppSettings &settings, QWidget *parent)
    : QDialog(parent)
    , m_model(settings)
{
    setWindowTitle(QStringLiteral("Réglages"));
    // Blocks the window the sheet belongs to, while other main windows stay usable.
    setWindowModality(Qt::WindowModal);
    setMinimumSize(400, 400);
    setMaximumSize(900, 900);
    resize(900, 760);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, couleurs::fondFenetre());
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 10, 0, 0);
    outer->setSpacing(12);
    auto *title = text(QStringLiteral("Réglages"), TextStyle::Title, false, this);
    title->setAlignment(Qt::AlignHCenter);
    outer->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    // Neither the viewport nor the content paints a background, so the sheet's own colour shows
    // between the blocks.
    scroll->viewport()->setAutoFillBackground(false);
    auto *blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(16, 8, 16, 8);
    blocks->setSpacing(16);
    // These two calls also set the member pointers (list, fields, labels) that refresh() relies
    // on.
    blocks->addWidget(buildShopsSection());
    blocks->addWidget(buildCogilogSection());
    blocks->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 6, 16, 14);
    auto *cancel = new StyledButton(ButtonStyle::BoutonRougeNormal, QStringLiteral("Annuler"), this);
    auto *save = new StyledButton(ButtonStyle::BoutonBleu, QStringLiteral("Sauvegarder"), this);
    cancel->setObjectName(QStringLiteral("Annuler"));
    save->setObjectName(QStringLiteral("Sauvegarder"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(save);
    outer->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The values are saved before accept(), since that ends the dialog and sets off whatever is
    // tied to its finished signal.
    connect(save, &QPushButton::clicked, this, [this] {
        m_model.save();
        accept();
    });
    connect(&m_model, &PreferencesModel::changed, this, &PreferencesView::refresh);
}

// Builds the shop list on the left and the form of the selected shop on the right. The widgets
// start empty; refresh() fills them from the model.
QWidget *PreferencesView::buildShopsSection()
{
    QVBoxLayout *l = nullptr;
    QFrame *frame = block(this, &l);
    auto *heading = text(QStringLiteral("Boutiques WooCommerce"), TextStyle::Title2, false, frame);
    heading->setContentsMargins(0, 0, 0, 4);
    l->addWidget(heading);
    l->addWidget(text(QStringLiteral("La boutique sélectionnée ici reste la boutique active pour les vues Produits, "
                                     "Clients et Rapprochement."),
                      TextStyle::Subheadline, true, frame));
    l->addWidget(
        text(QStringLiteral("La vue Factures récupère, elle, les commandes de toutes les boutiques configurées."),
             TextStyle::Subheadline, true, frame));

    auto *columns = new QHBoxLayout;
    columns->setSpacing(16);
    l->addLayout(columns);

    // First column: the list of shops.
    auto *first = new QVBoxLayout;
    first->setSpacing(10);
    first->addWidget(text(QStringLiteral("Boutiques enregistrées"), TextStyle::Headline, false, frame));
    m_list = new QListWidget(frame);
    m_list->setMinimumWidth(280);
    m_list->setMaximumWidth(320);
    m_list->setMinimumHeight(220);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    first->addWidget(m_list);
    auto *listButtons = new QHBoxLayout;
    auto *add = new StyledButton(ButtonStyle::BoutonBleuMoinsEpais, QStringLiteral("Ajouter une boutique"), frame);
    add->setObjectName(QStringLiteral("Ajouter une boutique"));
    // Kept as a member because refresh() enables it only while a shop is selected.
    m_delete = new StyledButton(ButtonStyle::BoutonRougeNormal, QStringLiteral("Supprimer"), frame);
    m_delete->setObjectName(QStringLiteral("Supprimer"));
    listButtons->addWidget(add);
    listButtons->addWidget(m_delete);
    listButtons->addStretch(1);
    first->addLayout(listButtons);
    first->addStretch(1);
    columns->addLayout(first);

    connect(add, &QPushButton::clicked, this, [this] { m_model.addStore(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { m_model.deleteSelectedStore(); });
    // The signal also fires when refreshList() clears the list or sets the row from code. Without
    // the guard, those changes would be sent back to the model as if the operator had chosen
    // another shop.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_refreshing)
            return;
        // The row is translated into the shop's id. With three shops, rows 0 to 2 select one; -1,
        // which Qt sends when no row is current, clears the selection.
        if (row >= 0 && row < m_model.wooStores().size())
            m_model.select(m_model.wooStores().at(row).id);
        else
            m_model.select(std::nullopt);
    });

    // Second column: the form of the selected shop.
    auto *second = new QVBoxLayout;
    second->setSpacing(10);
    second->addWidget(text(QStringLiteral("Configuration de la boutique active"), TextStyle::Headline, false, frame));
    // refresh() chooses the page by number, so the order of adding matters: the placeholder must
    // be page 0 and the form page 1.
    m_formStack = new QStackedWidget(frame);

    auto *placeholder = new QWidget(m_formStack);
    auto *pl = new QVBoxLayout(placeholder);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(8);
    pl->addWidget(text(QStringLiteral("Aucune boutique sélectionnée."), TextStyle::Body, false, placeholder));
    pl->addWidget(text(QStringLiteral("Ajoutez une boutique pour renseigner son URL et ses clés d’API REST."),
                       TextStyle::Body, true, placeholder));
    pl->addStretch(1);
    m_formStack->addWidget(placeholder);

    auto *form = new QWidget(m_formStack);
    auto *fl = new QVBoxLayout(form);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(10);
    // Created empty for its style alone; refresh() writes the name of the active shop into it. The
    // count line further down works the same way.
    m_activeName = text(QString(), TextStyle::Subheadline, true, form);
    fl->addWidget(m_activeName);
    fl->addWidget(new QLabel(QStringLiteral("URL Boutique"), form));
    m_url = entry(QStringLiteral("Entrez l'url de votre boutique ici"), false, form);
    m_url->setObjectName(QStringLiteral("urlBoutique"));
    fl->addWidget(m_url);
    fl->addWidget(new QLabel(QStringLiteral("Consumer key"), form));
    m_key = entry(QStringLiteral("Entrez votre consumerKey ici"), false, form);
    m_key->setObjectName(QStringLiteral("consumerKey"));
    fl->addWidget(m_key);
    fl->addWidget(new QLabel(QStringLiteral("Consumer secret"), form));
    m_secret = entry(QStringLiteral("Entrez votre consumerSecret ici"), true, form);
    m_secret->setObjectName(QStringLiteral("consumerSecret"));
    fl->addWidget(m_secret);

    m_codingBox = new QFrame(form);
    m_codingBox->setObjectName(QStringLiteral("codage"));
    m_codingBox->setStyleSheet(QStringLiteral("QFrame#codage { background-color: %1; border-radius: 8px; }")
                                   .arg(couleurs::css(couleurs::opacite(couleurs::jaune(), 0.12))));
    // A member because refresh() empties this layout and fills it again with the lines for the
    // selected shop.
    m_codingLayout = new QVBoxLayout(m_codingBox);
    m_codingLayout->setContentsMargins(10, 10, 10, 10);
    m_codingLayout->setSpacing(6);
    fl->addWidget(m_codingBox);
    m_countLine = text(QString(), TextStyle::Caption, true, form);
    fl->addWidget(m_countLine);
    fl->addStretch(1);
    m_formStack->addWidget(form);
    second->addWidget(m_formStack, 1);
    columns->addLayout(second, 1);

    // textEdited fires for the operator's typing but not for setText(). The values refresh()
    // writes therefore don't return to the model, and the circle between the two stays open. The
    // same holds for the other fields.
    connect(m_url, &QLineEdit::textEdited, this,
            [this](const QString &t) { m_model.setSelectedField(PreferencesModel::ShopField::UrlBoutique, t); });
    connect(m_key, &QLineEdit::textEdited, this,
            [this](const QString &t) { m_model.setSelectedField(PreferencesModel::ShopField::ConsumerKey, t); });
    connect(m_secret, &QLineEdit::textEdited, this,
            [this](const QString &t) { m_model.setSelectedField(PreferencesModel::ShopField::ConsumerSecret, t); });
    return frame;
}

// The server settings are independent of the selected shop: their edits go to the model through
// setters of their own, not through setSelectedField().
QWidget *PreferencesView::buildCogilogSection()
{
    QVBoxLayout *l = nullptr;
    QFrame *frame = block(this, &l);
    l->addWidget(text(QStringLiteral("Réglages COGILOG"), TextStyle::Title2, false, frame));
    auto *ipRow = new QHBoxLayout;
    // A QLabel made directly gets no French spacing, so it is applied by hand: the space before
    // the colon becomes a no-break one, and the one after it stays ordinary.
    ipRow->addWidget(new QLabel(typographie::francaise(QStringLiteral("Ip serveur Cogilog : ")), frame));
    m_ip = entry(QStringLiteral("Entrez l'adresse IP du Mac serveur Cogilog"), false, frame);
    m_ip->setObjectName(QStringLiteral("ipServeurAdresse"));
    ipRow->addWidget(m_ip, 1);
    l->addLayout(ipRow);
    // This line and the two after it are plain labels, with no field and no link to the model; the
    // operator can read these values but not change them here.
    l->addWidget(new QLabel(typographie::francaise(QStringLiteral("port : 64998")), frame));
    l->addWidget(new QLabel(typographie::francaise(QStringLiteral("database : serveur")), frame));
    l->addWidget(new QLabel(typographie::francaise(QStringLiteral("Utilisateur : Lecture")), frame));
    auto *pwRow = new QHBoxLayout;
    pwRow->addWidget(new QLabel(QStringLiteral("Mot de passe"), frame));
    m_mdp = entry(QStringLiteral("Entrez le mot de passe de la base de données que vous avez précédemment choisi"),
                  true, frame);
    m_mdp->setObjectName(QStringLiteral("mdp"));
    pwRow->addWidget(m_mdp, 1);
    l->addLayout(pwRow);

    connect(m_ip, &QLineEdit::textEdited, this, [this](const QString &t) { m_model.setIpServeurAdresse(t); });
    connect(m_mdp, &QLineEdit::textEdited, this, [this](const QString &t) { m_model.setMdp(t); });
    return frame;
}

// The draft is loaded at showing rather than at construction. By then the model's signal is
// connected, so changes it announces while loading reach the widgets.
void PreferencesView::showEvent(QShowEvent *event)
{
    loadPreferencesDraft();
    QDialog::showEvent(event);
}

void PreferencesView::loadPreferencesDraft()
{
    m_model.loadDraft();
}

// Searches the whole sheet by object name, such as "urlBoutique" or "mdp", and returns null when
// no line edit has that name. Renaming an object breaks its callers without a compile error.
QLineEdit *PreferencesView::field(const QString &name) const
{
    return findChild<QLineEdit *>(name);
}

StyledButton *PreferencesView::button(const QString &label) const
{
    // The buttons carry their French label as object name, so "Annuler" finds the cancel button;
    // the match is exact.
    return findChild<StyledButton *>(label);
}

// Brings the rows in line with the model's shops, position by position. Rows are recreated only
// when their number differs; otherwise the existing widgets get new texts, which also covers a
// shop replaced by another at the same position. Call it only while m_refreshing is set, as
// refresh() does, because it changes the current row.
void PreferencesView::refreshList()
{
    const QList<WooStoreConfiguration> &shops = m_model.wooStores();
    if (m_list->count() != shops.size()) {
        m_list->clear();
        // The items are blank at first; the next loop gives each its id, widget and texts.
        for (qsizetype i = 0; i < shops.size(); ++i)
            m_list->addItem(new QListWidgetItem);
    }
    for (qsizetype i = 0; i < shops.size(); ++i) {
        const PreferencesModel::ShopRow row = PreferencesModel::rowOf(shops.at(i));
        QListWidgetItem *item = m_list->item(int(i));
        item->setData(Qt::UserRole, shops.at(i).id);
        auto *w = m_list->itemWidget(item);
        // clear() removed the row widgets along with the items, so a fresh item has none yet.
        if (!w) {
            w = new QWidget(m_list);
            auto *v = new QVBoxLayout(w);
            v->setContentsMargins(6, 4, 6, 4);
            v->setSpacing(4);
            v->addWidget(text(QString(), TextStyle::BodyMedium, false, w));
            v->addWidget(text(QString(), TextStyle::Caption, true, w));
            v->addWidget(text(QString(), TextStyle::Caption2, true, w));
            m_list->setItemWidget(item, w);
        }
        // The children come back in the order they were created: name, address, mode. A label
        // added before or between them above would shift these indexes.
        const QList<QLabel *> labels = w->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        labels.at(0)->setText(row.name);
        labels.at(1)->setText(row.address);
        labels.at(2)->setText(row.mode);
        // The list doesn't take a row's height from the widget placed in it, so it is set here,
        // once the texts are known.
        item->setSizeHint(w->sizeHint());
    }
    const auto index = m_model.selectedIndex();
    // Row -1 leaves no row current, which is how an empty selection is shown.
    m_list->setCurrentRow(index ? int(*index) : -1);
}

// Copies the model's whole state to the widgets, whatever changed, so it can be called at any time
// after construction. Without a selected shop the form is hidden behind the placeholder and its
// fields are left as they were.
void PreferencesView::refresh()
{
    // Must stay set until the list has its rows and its selection, so that the list's signal is
    // ignored meanwhile.
    m_refreshing = true;
    refreshList();
    const auto selected = m_model.selectedShop();
    m_delete->setEnabled(m_model.selectedIndex().has_value());
    m_formStack->setCurrentIndex(selected ? 1 : 0);
    if (selected) {
        // Only the fixed words get the French spacing; the shop's name is appended as the model
        // gives it.
        m_activeName->setText(typographie::francaise(QStringLiteral("Boutique active actuelle : "))
                              + m_model.selectedStoreName());
        setIfDifferent(m_url, selected->urlBoutique);
        setIfDifferent(m_key, selected->consumerKey);
        setIfDifferent(m_secret, selected->consumerSecret);
        // The number of lines may differ from one shop to the next, so the labels are rebuilt
        // rather than reused. The widget is deleted before its layout item, which doesn't own it.
        while (QLayoutItem *item = m_codingLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const QStringList lines = m_model.codingModeLines();
        // The first line is a demi-bold heading, the last a secondary caption, and those between
        // are normal captions. With three lines, 0 is the heading, 1 normal and 2 secondary; a
        // single line is a heading only, because i == 0 is tested first.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QLabel *label = nullptr;
            if (i == 0) {
                label = text(lines.at(i), TextStyle::Subheadline, false, m_codingBox);
                QFont f = label->font();
                f.setWeight(QFont::DemiBold);
                label->setFont(f);
            } else {
                const bool last = i == lines.size() - 1;
                label = text(lines.at(i), TextStyle::Caption, last, m_codingBox);
            }
            m_codingLayout->addWidget(label);
        }
        m_countLine->setText(m_model.countLine());
    }
    // Outside the test above, because the server fields are visible and filled even when no shop
    // is selected.
    setIfDifferent(m_ip, m_model.ipServeurAdresse());
    setIfDifferent(m_mdp, m_model.mdp());
    m_refreshing = false;
}
