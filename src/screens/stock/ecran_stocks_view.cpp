/*
 * Builds the stock screen as three columns (Cogilog products, the WooCommerce counterpart, the
 * bulk synchronisations) under a loading overlay, and keeps them in step with an EcranStocksModel.
 * User actions go to the model as slot or method calls. The model answers with change signals, and
 * each rafraichir method reads the model's getters again and rewrites its own group of widgets.
 * The view therefore holds no product or synchronisation state of its own, and calling a refresh
 * twice does no harm. The panels must be built before the first refresh, because the refreshes use
 * the widget pointers that the construction methods fill in.
 */
#include "screens/stock/ecran_stocks_view.h"

#include "screens/stock/chargeur_image.h"
#include "screens/stock/ecran_stocks_model.h"
#include "screens/stock/stock_pictures.h"
#include "screens/stock/stock_rules.h"
#include "widgets/shared_controls.h"

#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// Derives a font from the one the widget has now, so sizes follow the inherited font: a 12-point
// font with echelle 1.5 gives 18 points. It works on point sizes, so the widget's font must be set
// in points, as pointSizeF() is -1 for a font set in pixels. The result is a copy and the caller
// must apply it.
QFont police(const QWidget *w, qreal echelle, int poids = QFont::Normal)
{
    QFont f = w->font();
    f.setPointSizeF(f.pointSizeF() * echelle);
    f.setWeight(QFont::Weight(poids));
    return f;
}

// The label is created first because the scale applies to the font it inherits from its parent.
// The parent owns the label.
QLabel *titre(const QString &texte, qreal echelle, QWidget *parent, int poids = QFont::Bold)
{
    auto *label = new QLabel(texte, parent);
    label->setFont(police(label, echelle, poids));
    return label;
}

// setGraphicsEffect hands the effect to the widget, which keeps a single one: installing another
// effect on the same widget deletes this shadow.
void ombre(QWidget *w)
{
    auto *effet = new QGraphicsDropShadowEffect(w);
    effet->setBlurRadius(10);
    effet->setOffset(0, 2);
    effet->setColor(couleurs::opacite(couleurs::gris(), 0.6));
    w->setGraphicsEffect(effet);
}

// A round update button with the synchronisation symbol.
QToolButton *boutonRond(const QColor &fond, const QString &aide, QWidget *parent)
{
    // The button keeps its fixed 35 x 35 size while the icon starts at 25 x 25. rafraichirPanneau
    // shrinks only the icon for the pressed look, so the surrounding layout does not move.
    auto *b = new QToolButton(parent);
    b->setIcon(QIcon(stockpictures::synchronisation(QSize(25, 25), couleurs::blanc())));
    b->setIconSize(QSize(25, 25));
    b->setFixedSize(35, 35);
    b->setToolTip(aide);
    b->setCursor(Qt::PointingHandCursor);
    // name() writes the colour as #rrggbb, so any transparency in fond is dropped here, unlike the
    // style sheets built with couleurs::css. The pressed shade is the same colour with its
    // brightness divided by 1.3.
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 10px; }"
                                    "QToolButton:pressed { background: %2; }")
                         .arg(fond.name(), fond.darker(130).name()));
    return b;
}

// The 150 x 40 box of a stock or price line.
QLabel *boiteLigne(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(150, 40);
    label->setContentsMargins(10, 0, 10, 0);
    label->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border-radius: 5px; color: %2; }")
            .arg(couleurs::css(ProduitsStockModel::couleurFondDeListe()), couleurs::css(couleurs::noir())));
    return label;
}

} // namespace

// ------------------------------------------------------------ Small widgets

Interrupteur::Interrupteur(QWidget *parent)
    : QAbstractButton(parent)
{
    // Being checkable makes QAbstractButton flip the state on a click and emit toggled, so the
    // class only has to paint the two states.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

// Draws a pill with a round knob, all derived from the widget's height. For a 40 x 22 widget, r is
// 38 x 20 starting at (1, 1) and the knob is 16 wide; it sits at x = 3 when off and at x = 39 - 2
// - 16 = 21 when on, which leaves a 2-pixel gap on either side.
void Interrupteur::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? couleurs::orange() : couleurs::opacite(couleurs::gris(), 0.45));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const qreal d = r.height() - 4;
    const qreal x = isChecked() ? r.right() - 2 - d : r.left() + 2;
    p.setBrush(couleurs::blanc());
    p.drawEllipse(QRectF(x, r.top() + 2, d, d));
}

// ---------------------------------------------------------------- The screen

EcranStocksView::EcranStocksView(EcranStocksModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    // The model is held by reference and must outlive the view. Only the first column has a
    // stretch factor, so it takes the extra width while the other two stay within their own
    // limits.
    setObjectName(QStringLiteral("Stocks"));
    auto *colonnes = new QHBoxLayout(this);
    colonnes->setContentsMargins(0, 0, 0, 0);
    colonnes->setSpacing(0);
    colonnes->addWidget(construirePanneauProduits(), 1);
    colonnes->addWidget(construirePanneauWoo(), 0);
    colonnes->addWidget(construirePanneauSynchronisations(), 0);
    // The overlay is created after the columns so that it is stacked above them, and it stays out
    // of the layout so that it can cover all three.
    m_overlay = construireOverlay();

    connect(&m_model, &EcranStocksModel::listeChanged, this, &EcranStocksView::rafraichirListe);
    connect(&m_model, &EcranStocksModel::famillesChanged, this, &EcranStocksView::rafraichirFamilles);
    connect(&m_model, &EcranStocksModel::panneauChanged, this, &EcranStocksView::rafraichirPanneau);
    connect(&m_model, &EcranStocksModel::synchroChanged, this, &EcranStocksView::rafraichirSynchro);
    connect(&m_model, &EcranStocksModel::chargementChanged, this, &EcranStocksView::rafraichirChargement);
    // The image has its own signal because it arrives separately from the panel's data; a phase
    // change redraws the picture area without touching the rest of the panel.
    connect(m_model.image(), &ChargeurImage::phaseChanged, this, &EcranStocksView::rafraichirImage);
    // The signals report only later changes, so the state the model already has must be read once
    // here.
    rafraichirListe();
    rafraichirFamilles();
    rafraichirPanneau();
    rafraichirSynchro();
    rafraichirChargement();
}

QWidget *EcranStocksView::boutonMajStock() const
{
    return m_majStock;
}
QWidget *EcranStocksView::boutonMajPrix() const
{
    return m_majPrix;
}

// The left and right columns set no background of their own, so this fill is what shows behind
// them and around the card in the middle.
void EcranStocksView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), couleurs::cogilog());
}

// A spontaneous show event comes from the window system, for instance when a minimised window is
// restored. Filtering those out means apparu is emitted only when the application itself brings
// the screen into view.
void EcranStocksView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        emit apparu();
}

void EcranStocksView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the overlay, so it has to be given the full area by hand at each resize;
    // otherwise it would keep its old size and leave part of the screen uncovered.
    m_overlay->setGeometry(rect());
}

// Builds the left column and wires its controls to the model. The widgets start without contents;
// rafraichirListe, rafraichirFamilles and rafraichirChargement fill them in.
QWidget *EcranStocksView::construirePanneauProduits()
{
    auto *panneau = new QWidget(this);
    auto *pile = new QVBoxLayout(panneau);
    pile->setContentsMargins(0, 0, 0, 0);
    pile->setSpacing(0);

    // Header: title and search on the left, toggle and families on the right.
    auto *entete = new QHBoxLayout;
    auto *gauche = new QVBoxLayout;
    auto *titreListe = titre(QStringLiteral("Produits COGILOG"), 1.7, panneau);
    titreListe->setContentsMargins(5, 10, 0, 0);
    gauche->addWidget(titreListe);
    m_recherche = new TextRecherche(panneau);
    m_recherche->setFixedWidth(200);
    auto *rechercheMarges = new QHBoxLayout;
    rechercheMarges->setContentsMargins(10, 18, 8, 10);
    rechercheMarges->addWidget(m_recherche);
    rechercheMarges->addStretch();
    gauche->addLayout(rechercheMarges);
    entete->addLayout(gauche);
    entete->addStretch();

    auto *droite = new QVBoxLayout;
    droite->setContentsMargins(0, 10, 5, 0);
    auto *ligneInterrupteur = new QHBoxLayout;
    ligneInterrupteur->addStretch();
    ligneInterrupteur->addWidget(new QLabel(QStringLiteral("Inclure les produits indisponibles à la vente"), panneau));
    m_interrupteur = new Interrupteur(panneau);
    ligneInterrupteur->addWidget(m_interrupteur);
    droite->addLayout(ligneInterrupteur);
    auto *ligneFamilles = new QHBoxLayout;
    ligneFamilles->addStretch();
    auto *labelFamilles = new QLabel(QStringLiteral("Familles"), panneau);
    labelFamilles->setFixedWidth(60);
    ligneFamilles->addWidget(labelFamilles);
    m_familles = new QComboBox(panneau);
    m_familles->setFixedWidth(300);
    ligneFamilles->addWidget(m_familles);
    droite->addLayout(ligneFamilles);
    droite->addStretch();
    entete->addLayout(droite);
    pile->addLayout(entete);

    // The list, with its three clickable column headers.
    m_table = new QTableView(panneau);
    // The table does not take ownership: the list model is a member of m_model. It must be set
    // before the header calls below, since sections 0 to 2 exist only once a model supplies the
    // columns.
    m_table->setModel(m_model.listeProduits());
    // setItemDelegate does not take ownership either, so the table is given as the delegate's
    // parent to have it deleted along with the table.
    m_table->setItemDelegate(new DelegueTexteFrancais(m_table));
    // Qt's own selection is switched off because the selected product is kept in the model. The
    // clicked signal is still emitted, and the connection further down relies on it.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(true);
    m_table->setGridStyle(Qt::SolidLine);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    // A scroll bar that is always present keeps the width of the stretched first column constant
    // when a search shortens or lengthens the list.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setMinimumSize(500, 300);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have one fixed height taken from the view's font plus 16 pixels, so a font height of 17
    // gives rows of 33. With word wrap off, a long text is elided instead of making its row grow.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 16);
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    header->resizeSection(1, 120);
    header->resizeSection(2, 120);
    // Clicks on the header are passed to the model, which does the sorting. Qt's own table sorting
    // is not enabled, so the indicator is only a display that rafraichirListe sets from the model.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setFont(police(header, 1.0, QFont::Bold));
    m_table->setStyleSheet(QStringLiteral("QTableView { background: %1; gridline-color: %2; }"
                                          "QHeaderView::section { background: %3; padding: 6px; border: none; }")
                               .arg(couleurs::css(ProduitsStockModel::couleurFondDeListe()),
                                    couleurs::css(couleurs::bordure()),
                                    couleurs::css(couleurs::opacite(couleurs::gris(), 0.45))));
    auto *listeMarges = new QVBoxLayout;
    listeMarges->setContentsMargins(10, 4, 10, 10);
    listeMarges->addWidget(m_table);
    // The Cogilog rows the list could not show, counted by reason.
    m_produitsIgnores = new QLabel(panneau);
    m_produitsIgnores->setWordWrap(true);
    m_produitsIgnores->setVisible(false);
    listeMarges->addWidget(m_produitsIgnores);
    pile->addLayout(listeMarges, 1);

    connect(m_recherche, &TextRecherche::texteChercheChanged, &m_model, &EcranStocksModel::setTextRecherche);
    connect(header, &QHeaderView::sectionClicked, &m_model, &EcranStocksModel::trierParColonneIndex);
    // Only a click in the name column selects a product; clicks in the other columns are ignored.
    // The row number is that of the list as displayed, so selectionnerLigne must read it against
    // the same list.
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == ProduitsStockModel::ColonneNom)
            m_model.selectionnerLigne(index.row());
    });
    // toggled is also emitted when code changes the switch, not only on a user's click. That is
    // why rafraichirListe blocks the switch's signals before it copies the model's state into it.
    connect(m_interrupteur, &QAbstractButton::toggled, &m_model, &EcranStocksModel::basculerProduitsIndisponibles);
    // activated is emitted only for a choice made by the user, so setting the index in
    // rafraichirListe does not come back as a new choice. The family id is read from the item
    // data, since the position in the box says nothing about it.
    connect(m_familles, &QComboBox::activated, this,
            [this](int i) { m_model.choisirFamille(m_familles->itemData(i).toLongLong()); });
    return panneau;
}

// Builds the middle card with three sections stacked in one layout: the details, the prompt and
// the no-counterpart box. All are created once, and rafraichirPanneau decides which are visible.
QWidget *EcranStocksView::construirePanneauWoo()
{
    auto *colonne = new QWidget(this);
    colonne->setMinimumWidth(500);
    colonne->setMaximumWidth(600);
    auto *marges = new QVBoxLayout(colonne);
    marges->setContentsMargins(4, 5, 4, 5);
    auto *carte = new QFrame(colonne);
    carte->setObjectName(QStringLiteral("cadreProduitWoo"));
    // The selector names the object because a bare QFrame rule would also reach the child frames
    // and the labels, QLabel being a subclass of QFrame. The other named frames in this view
    // follow the same pattern.
    carte->setStyleSheet(QStringLiteral("QFrame#cadreProduitWoo { background: %1; border-radius: 5px; }")
                             .arg(couleurs::css(couleurs::woo())));
    ombre(carte);
    marges->addWidget(carte);
    auto *pile = new QVBoxLayout(carte);
    pile->setContentsMargins(0, 0, 0, 0);
    pile->setSpacing(0);

    // Details of the counterpart.
    m_details = new QWidget(carte);
    auto *details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    auto *titreWoo = titre(QStringLiteral("Produit WooCommerce Correspondant"), 1.5, m_details);
    titreWoo->setContentsMargins(5, 10, 0, 0);
    details->addWidget(titreWoo);
    auto *ligne = new QFrame(m_details);
    ligne->setFrameShape(QFrame::HLine);
    ligne->setStyleSheet(QStringLiteral("color: %1;").arg(couleurs::css(couleurs::gris())));
    details->addWidget(ligne);
    details->addSpacing(10);
    m_indicateurWoo = new IndicateurChargement(30, m_details);
    details->addWidget(m_indicateurWoo, 0, Qt::AlignHCenter);
    auto *scroll = new QScrollArea(m_details);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // QScrollArea turns on background filling for the widget it is given, which would hide the
    // card's colour. The content lies two levels down, below the viewport, hence the two child
    // steps in the selector.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *contenu = new QWidget(scroll);
    auto *regions = new QVBoxLayout(contenu);
    regions->setContentsMargins(5, 0, 5, 10);
    regions->setSpacing(12);
    m_nom = titre(QString(), 1.5, contenu);
    m_nom->setWordWrap(true);
    m_nom->setAlignment(Qt::AlignCenter);
    m_nom->setTextInteractionFlags(Qt::TextSelectableByMouse);
    regions->addWidget(m_nom);
    m_image = new QLabel(contenu);
    m_image->setAlignment(Qt::AlignCenter);
    regions->addWidget(m_image, 0, Qt::AlignHCenter);
    m_indicateurImage = new IndicateurChargement(30, contenu);
    regions->addWidget(m_indicateurImage, 0, Qt::AlignHCenter);
    m_afficher = new QPushButton(QStringLiteral("Afficher le produit dans WooCommerce"), contenu);
    regions->addWidget(m_afficher, 0, Qt::AlignHCenter);
    m_lien = new QLabel(contenu);
    m_lien->setStyleSheet(QStringLiteral("color: %1;").arg(couleurs::css(couleurs::gris())));
    m_lien->setFont(police(m_lien, 0.85));
    m_lien->setAlignment(Qt::AlignCenter);
    m_lien->setWordWrap(true);
    m_lien->setTextInteractionFlags(Qt::TextSelectableByMouse);
    regions->addWidget(m_lien);
    m_modifier = new QPushButton(QStringLiteral("Modifier le produit dans WooCommerce"), contenu);
    regions->addWidget(m_modifier, 0, Qt::AlignHCenter);
    m_messageLien = new QLabel(contenu);
    m_messageLien->setObjectName(QStringLiteral("messageLien"));
    m_messageLien->setWordWrap(true);
    m_messageLien->setAlignment(Qt::AlignCenter);
    // Plain text makes the message appear literally, so characters in an address are not read as
    // markup.
    m_messageLien->setTextFormat(Qt::PlainText);
    m_messageLien->setPalette([&] {
        QPalette pal = m_messageLien->palette();
        pal.setColor(QPalette::WindowText, couleurs::rouge());
        return pal;
    }());
    m_messageLien->hide();
    regions->addWidget(m_messageLien);

    // The box and its button share a container, so hiding the container removes the whole stock
    // line with its spacing. The button also has its own visibility, for when the line is shown
    // but no update is offered. The price line below is built the same way.
    m_ligneStock = new QWidget(contenu);
    auto *stock = new QVBoxLayout(m_ligneStock);
    stock->setContentsMargins(0, 9, 0, 0);
    stock->setSpacing(0);
    m_texteStock = boiteLigne(m_ligneStock);
    stock->addWidget(m_texteStock, 0, Qt::AlignHCenter);
    stock->addSpacing(11);
    m_majStock =
        boutonRond(couleurs::rouge(), QStringLiteral("Mettre à jour le stock WooCommerce à partir du stock Cogilog"),
                   m_ligneStock);
    stock->addWidget(m_majStock, 0, Qt::AlignHCenter);
    regions->addWidget(m_ligneStock, 0, Qt::AlignHCenter);

    m_lignePrix = new QWidget(contenu);
    auto *prix = new QVBoxLayout(m_lignePrix);
    prix->setContentsMargins(0, 9, 0, 0);
    prix->setSpacing(0);
    m_textePrix = boiteLigne(m_lignePrix);
    prix->addWidget(m_textePrix, 0, Qt::AlignHCenter);
    prix->addSpacing(11);
    m_majPrix = boutonRond(couleurs::bleuVif(),
                           QStringLiteral("Mettre à jour le tarif WooCommerce à partir de Cogilog"), m_lignePrix);
    prix->addWidget(m_majPrix, 0, Qt::AlignHCenter);
    regions->addWidget(m_lignePrix, 0, Qt::AlignHCenter);

    QFont leger = police(contenu, 1.5, QFont::ExtraLight);
    // police sets only the size and the weight, so the underline has to be added to the returned
    // copy.
    leger.setUnderline(true);
    auto *titreDescription = new QLabel(QStringLiteral("Description courte du produit"), contenu);
    titreDescription->setFont(leger);
    titreDescription->setAlignment(Qt::AlignCenter);
    regions->addWidget(titreDescription);
    m_description = new QLabel(contenu);
    m_description->setWordWrap(true);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_description->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    regions->addWidget(m_description);
    regions->addStretch();
    // The content already has its layout at this point, as setWidget requires: a layout added
    // afterwards would leave the content invisible. The scroll area becomes the owner of the
    // content.
    scroll->setWidget(contenu);
    details->addWidget(scroll, 1);
    pile->addWidget(m_details, 1);

    // The prompt, then the no-counterpart box.
    m_invitation = new QWidget(carte);
    auto *invitationMarges = new QVBoxLayout(m_invitation);
    invitationMarges->setContentsMargins(0, 100, 0, 0);
    auto *cadre = new QFrame(m_invitation);
    cadre->setObjectName(QStringLiteral("cadreInvitation"));
    cadre->setStyleSheet(QStringLiteral("QFrame#cadreInvitation { background: %1; border-radius: 5px; }")
                             .arg(couleurs::css(couleurs::cogilog())));
    ombre(cadre);
    auto *rangee = new QHBoxLayout(cadre);
    rangee->setContentsMargins(20, 10, 20, 10);
    auto *main = new QLabel(cadre);
    main->setPixmap(stockpictures::mainGauche(QSize(50, 50), couleurs::texteSecondaire()));
    rangee->addWidget(main);
    auto *texteInvitation =
        titre(QStringLiteral("Veuillez sélectionner un produit Cogilog afin d'afficher sa correspondance WooCommerce"),
              1.3, cadre, QFont::Normal);
    texteInvitation->setWordWrap(true);
    texteInvitation->setAlignment(Qt::AlignCenter);
    rangee->addWidget(texteInvitation, 1);
    invitationMarges->addWidget(cadre, 0, Qt::AlignHCenter);
    cadre->setFixedWidth(420);
    pile->addWidget(m_invitation);

    m_aucunEquivalent = new QWidget(carte);
    auto *aucunMarges = new QVBoxLayout(m_aucunEquivalent);
    aucunMarges->setContentsMargins(20, 40, 20, 20);
    auto *boite = new QFrame(m_aucunEquivalent);
    boite->setObjectName(QStringLiteral("boiteAucun"));
    boite->setStyleSheet(QStringLiteral("QFrame#boiteAucun { background: %1; border-radius: 5px; }")
                             .arg(couleurs::css(couleurs::cogilog())));
    ombre(boite);
    auto *boiteLayout = new QVBoxLayout(boite);
    boiteLayout->setContentsMargins(30, 20, 30, 20);
    m_texteAucun = titre(m_model.texteSansEquivalent(), 1.3, boite, QFont::Black);
    m_texteAucun->setWordWrap(true);
    m_texteAucun->setAlignment(Qt::AlignCenter);
    m_texteAucun->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boiteLayout->addWidget(m_texteAucun);
    aucunMarges->addWidget(boite);
    pile->addWidget(m_aucunEquivalent);
    // This spacer has a stretch factor of 0 against 1 for the details. With the details visible
    // they take the free height; with them hidden the spacer absorbs it and keeps the prompt and
    // the no-counterpart box at the top.
    pile->addStretch();

    // The link is read when the button is clicked, not when it is connected, so it belongs to the
    // product shown at that moment. The edit button works the same way.
    connect(m_afficher, &QPushButton::clicked, this,
            [this] { m_model.ouvrirDansNavigateur(m_model.lienVersLeProduit().value_or(QString())); });
    connect(m_modifier, &QPushButton::clicked, this,
            [this] { m_model.ouvrirDansNavigateur(m_model.lienModificationProduit().value_or(QString())); });
    // A long press (0.2 s, moving at most 10 points) toggles the pressed look.
    for (QToolButton *bouton : {m_majStock, m_majPrix}) {
        // Each button has its own single-shot timer, started on press and stopped on release, so a
        // click shorter than 200 ms never reaches the timeout. A long press does not replace the
        // click: releasing over the button still emits clicked and asks for the update.
        auto *appui = new QTimer(bouton);
        appui->setSingleShot(true);
        appui->setInterval(200);
        connect(bouton, &QToolButton::pressed, appui, [appui] { appui->start(); });
        connect(bouton, &QToolButton::released, appui, &QTimer::stop);
        connect(appui, &QTimer::timeout, this, [this, bouton] {
            if (bouton->isDown()
                && bouton->rect().adjusted(-10, -10, 10, 10).contains(bouton->mapFromGlobal(QCursor::pos())))
                m_model.basculerEstPresse();
        });
    }
    connect(m_majStock, &QToolButton::clicked, &m_model, &EcranStocksModel::demanderMajStock);
    connect(m_majPrix, &QToolButton::clicked, &m_model, &EcranStocksModel::demanderMajPrix);
    return colonne;
}

// Builds the right column with the bulk runs. Its buttons and progress displays take their state
// from rafraichirSynchro.
QWidget *EcranStocksView::construirePanneauSynchronisations()
{
    auto *panneau = new QWidget(this);
    panneau->setFixedWidth(250);
    auto *pile = new QVBoxLayout(panneau);
    pile->setContentsMargins(5, 5, 5, 5);

    auto *note = new QLabel(
        QStringLiteral("Ces mises à jours s'effectuent sur TOUS les produits WooCommerce dont les équivalents "
                       "Cogilog sont affichés. Vous pouvez donc faire une sélection de produits si vous le "
                       "désirez; les mises à jour n'affecteront que les produits concernés par cette sélection."),
        panneau);
    note->setWordWrap(true);
    note->setFixedWidth(200);
    note->setContentsMargins(5, 5, 5, 5);
    note->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border-radius: 10px; color: %2; }")
            .arg(couleurs::css(couleurs::opacite(couleurs::jaune(), 0.8)), couleurs::css(couleurs::noir())));
    // Reserves the height the wrapped text needs at the fixed width of 200. The call must come
    // after word wrap, margins and style sheet are set: without word wrap heightForWidth returns
    // -1, and the other two affect the space needed.
    note->setMinimumHeight(note->heightForWidth(200));
    pile->addWidget(note, 0, Qt::AlignHCenter);
    pile->addSpacing(50);

    auto *groupe = new QFrame(panneau);
    groupe->setObjectName(QStringLiteral("groupeSynchro"));
    groupe->setStyleSheet(
        QStringLiteral("QFrame#groupeSynchro { background: %1; border: 1px solid %2; border-radius: 6px; }")
            .arg(couleurs::css(couleurs::opacite(couleurs::blanc(), 0.43)),
                 couleurs::css(couleurs::opacite(couleurs::gris(), 0.5))));
    auto *contenu = new QVBoxLayout(groupe);
    contenu->setContentsMargins(10, 10, 10, 10);
    auto *titreSynchro = titre(QStringLiteral("Synchronisations"), 1.3, groupe);
    contenu->addWidget(titreSynchro, 0, Qt::AlignHCenter);
    auto *images = new QHBoxLayout;
    images->addStretch();
    auto *cogilog = new QLabel(groupe);
    cogilog->setPixmap(stockpictures::cogilogGestion(QSize(40, 40)));
    cogilog->setToolTip(QStringLiteral("Cogilog Gestion"));
    images->addWidget(cogilog);
    auto *fleche = new QLabel(groupe);
    fleche->setPixmap(stockpictures::flecheDroite(QSize(22, 18), couleurs::texteSecondaire()));
    images->addWidget(fleche);
    auto *woo = new QLabel(groupe);
    woo->setPixmap(stockpictures::wooCommerce(QSize(100, 30)));
    woo->setToolTip(QStringLiteral("WooCommerce"));
    images->addWidget(woo);
    images->addStretch();
    contenu->addLayout(images);

    // Adds one run's button, activity indicator and progress label, and stores them through the
    // reference parameters in the members that rafraichirSynchro uses. Both runs therefore get the
    // same layout.
    auto ajouter = [&](StyledButton *&bouton, IndicateurChargement *&indicateur, QLabel *&progression,
                       const QString &texte) {
        contenu->addSpacing(10);
        bouton = new StyledButton(ButtonStyle::BoutonRougeMoinsEpais, texte, groupe);
        contenu->addWidget(bouton, 0, Qt::AlignHCenter);
        contenu->addSpacing(10);
        indicateur = new IndicateurChargement(30, groupe);
        contenu->addWidget(indicateur, 0, Qt::AlignHCenter);
        progression = new QLabel(groupe);
        progression->setAlignment(Qt::AlignCenter);
        contenu->addWidget(progression);
    };
    ajouter(m_boutonStocks, m_indicateurStock, m_progressionStock, QStringLiteral("Stocks -> WooCommerce"));
    ajouter(m_boutonPrix, m_indicateurPrix, m_progressionPrix, QStringLiteral("Prix -> WooCommerce"));
    pile->addWidget(groupe);
    pile->addStretch();

    // Both bulk buttons go through the same confirmation entry of the model; the ActiveAlerte
    // value passed tells it which run is meant.
    connect(m_boutonStocks, &QPushButton::clicked, this,
            [this] { m_model.demanderConfirmationSynchro(EcranStocksModel::ActiveAlerte::MajStock); });
    connect(m_boutonPrix, &QPushButton::clicked, this,
            [this] { m_model.demanderConfirmationSynchro(EcranStocksModel::ActiveAlerte::MajPrix); });
    return panneau;
}

// Builds the translucent sheet shown during loading. Because it lies over the columns, mouse
// events land on it, and those it ignores go to its parent, the view, not to the controls
// underneath, which cannot be clicked meanwhile.
QWidget *EcranStocksView::construireOverlay()
{
    auto *overlay = new QFrame(this);
    overlay->setObjectName(QStringLiteral("vueChargementProduits"));
    overlay->setStyleSheet(QStringLiteral("QFrame#vueChargementProduits { background: %1; }")
                               .arg(couleurs::css(couleurs::opacite(couleurs::noir(), 0.3))));
    auto *centre = new QVBoxLayout(overlay);
    auto *boite = new QFrame(overlay);
    boite->setObjectName(QStringLiteral("boiteChargement"));
    boite->setStyleSheet(QStringLiteral("QFrame#boiteChargement { background: %1; border-radius: 10px; }")
                             .arg(couleurs::css(couleurs::opacite(couleurs::noir(), 0.1))));
    auto *pile = new QVBoxLayout(boite);
    pile->setContentsMargins(16, 16, 16, 16);
    pile->addWidget(new IndicateurChargement(30, boite), 0, Qt::AlignHCenter);
    pile->addSpacing(10);
    auto *texte = titre(QStringLiteral("Chargement des produits..."), 1.1, boite);
    texte->setStyleSheet(QStringLiteral("color: %1;").arg(couleurs::css(couleurs::blanc())));
    pile->addWidget(texte, 0, Qt::AlignHCenter);
    centre->addWidget(boite, 0, Qt::AlignCenter);
    // Gives the overlay its starting size; resizeEvent takes over from there.
    overlay->setGeometry(rect());
    overlay->raise();
    return overlay;
}

void EcranStocksView::rafraichirListe()
{
    // The text is written back only when it differs. While the user types, the model already holds
    // the same text when listeChanged arrives, so the field is left alone.
    if (m_recherche->texteCherche() != m_model.textRecherche())
        m_recherche->setTexteCherche(m_model.textRecherche());
    {
        // Without the blocker, setChecked would emit toggled and call
        // basculerProduitsIndisponibles again for a state that came from the model. The inner
        // scope ends the blocking right after the call.
        const QSignalBlocker blocker(m_interrupteur);
        m_interrupteur->setChecked(m_model.statusProduitIndisponible());
    }
    // indexOf gives -1 when the model's sort column is not among the titles, and Qt then shows no
    // sort indicator.
    const int colonne = int(stock::colonnes().indexOf(m_model.colonneDeTri()));
    m_table->horizontalHeader()->setSortIndicator(colonne,
                                                  m_model.ordreDeTri() ? Qt::AscendingOrder : Qt::DescendingOrder);
    const qint64 famille = m_model.viewModel()->selectedFamilleId();
    const int index = m_familles->findData(famille);
    // A family missing from the box gives -1. The current entry is then kept, since setting -1
    // would blank the box.
    if (index >= 0)
        m_familles->setCurrentIndex(index);
}

// Refilling an emptied box makes Qt select its first entry, whatever family the model has chosen.
// The signals stay blocked until the method ends, and the final call to rafraichirListe selects
// the model's family again, so the order fill, then select, must be kept.
void EcranStocksView::rafraichirFamilles()
{
    const QSignalBlocker blocker(m_familles);
    m_familles->clear();
    for (const FamilleCogilog &f : m_model.famillesCogilog())
        m_familles->addItem(f.nom, f.id);
    rafraichirListe();
}

void EcranStocksView::rafraichirPanneau()
{
    // The two flags give three displays. With wooEstAffiche false and equivalenceProduit true,
    // only the prompt shows; with equivalenceProduit false, the prompt shows with the
    // no-counterpart box below it; with both true, only the details show.
    const bool details = m_model.afficheDetails();
    m_details->setVisible(details);
    m_invitation->setVisible(!details);
    m_aucunEquivalent->setVisible(!m_model.equivalenceProduit());
    m_texteAucun->setText(typographie::francaise(m_model.texteSansEquivalent()));
    m_indicateurWoo->setVisible(m_model.estCharge());
    m_nom->setText(m_model.productName().value_or(QString()));
    rafraichirImage();
    const std::optional<QString> lien = m_model.lienVersLeProduit();
    m_afficher->setVisible(lien.has_value());
    m_lien->setVisible(lien.has_value());
    m_lien->setText(lien.value_or(QString()));
    // An idProduit of 0 means there is no product to edit, the same condition under which
    // lienModificationProduit returns nothing.
    m_modifier->setVisible(m_model.idProduit() != 0);
    m_messageLien->setText(typographie::francaise(m_model.messageLien()));
    m_messageLien->setVisible(!m_model.messageLien().isEmpty());
    // The test is whether a stock value exists, not whether it is positive: a stock of 0 still
    // shows the line, while a product without a stock value hides it.
    m_ligneStock->setVisible(m_model.stock().has_value());
    m_texteStock->setText(typographie::francaise(m_model.texteStockWoo()));
    m_majStock->setVisible(m_model.boutonMajStockVisible());
    m_lignePrix->setVisible(m_model.sectionPrixVisible());
    m_textePrix->setText(typographie::francaise(m_model.textePrixWoo()));
    m_majPrix->setVisible(m_model.boutonMajPrixVisible());
    // The model has a single pressed flag, so both icons shrink together whichever button is held.
    // At 0.9 the size is 25 x 0.9 = 22.5, cut to 22 pixels.
    const qreal echelle = m_model.estPresse() ? 0.9 : 1.0;
    m_majStock->setIconSize(QSize(int(25 * echelle), int(25 * echelle)));
    m_majPrix->setIconSize(QSize(int(25 * echelle), int(25 * echelle)));
    m_description->setText(m_model.descriptionTexte());
}

// Shows the picture or its indicator, never both. Without any image in the model both are hidden;
// with one, the indicator stays until the loader's phase is Chargee. It runs from
// rafraichirPanneau as well as on phaseChanged, since either the product or the loader can change
// first.
void EcranStocksView::rafraichirImage()
{
    const bool avecImage = !m_model.imageProduit().isEmpty();
    const ChargeurImage *chargeur = m_model.image();
    const bool chargee = avecImage && chargeur->phase() == ChargeurImage::Phase::Chargee;
    m_image->setVisible(chargee);
    m_indicateurImage->setVisible(avecImage && !chargee);
    if (chargee) {
        QImage image = chargeur->image();
        // Fits the picture into 200 x 200 without distorting it. The height is tested after the
        // width has been reduced: 300 x 600 becomes 200 x 400, then 100 x 200, while 400 x 300
        // stops at 200 x 150. Smaller pictures are not enlarged.
        if (image.width() > 200)
            image = image.scaledToWidth(200, Qt::SmoothTransformation);
        if (image.height() > 200)
            image = image.scaledToHeight(200, Qt::SmoothTransformation);
        m_image->setPixmap(QPixmap::fromImage(image));
    }
}

void EcranStocksView::rafraichirSynchro()
{
    // Each button is disabled while its own run is active, so that run cannot be requested again
    // from here. The two flags are independent, and one run does not disable the other's button.
    m_boutonStocks->setEnabled(!m_model.estMAJStock());
    m_boutonPrix->setEnabled(!m_model.estMAJPrix());
    m_indicateurStock->setVisible(m_model.estMAJStock());
    m_indicateurPrix->setVisible(m_model.estMAJPrix());
    m_progressionStock->setVisible(m_model.estMAJStock());
    m_progressionPrix->setVisible(m_model.estMAJPrix());
    // The suffix is added even when no run is active; the label is hidden then, so the suffix does
    // not appear on its own.
    m_progressionStock->setText(m_model.progressionStock() + QStringLiteral(" produits"));
    m_progressionPrix->setText(m_model.progressionPrix() + QStringLiteral(" produits"));
}

void EcranStocksView::rafraichirChargement()
{
    // estChargeCogi is true once loading is over, hence the negation. It starts false in the
    // model, so a view built before the first load opens with the overlay showing.
    m_overlay->setVisible(!m_model.estChargeCogi());
    m_overlay->raise();
    m_produitsIgnores->setText(m_model.produitsIgnores());
    m_produitsIgnores->setVisible(!m_model.produitsIgnores().isEmpty());
}
