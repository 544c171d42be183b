/*
 * Declares a hand-painted switch and the widget that shows the stock screen. The view works on a
 * model held by reference: private build methods return the panels and the overlay, and separate
 * refresh methods cover the list, the families, the panel, the image, the synchronisation and the
 * loading state. Child widgets are kept as member pointers, which the read accessors hand out as
 * they are.
 */
#pragma once

// The stock screen's widgets over EcranStocksModel: the Cogilog list on the
// left, the shop counterpart in the middle, the bulk runs on the right, and
// the loading layer over all of them. Layout and bindings only.

#include <QAbstractButton>
#include <QWidget>

// Forward declarations are enough because the header holds these types only through pointers and
// references; code that calls into them must include their own headers.
class EcranStocksModel;
class IndicateurChargement;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableView;
class QTimer;
class QToolButton;
class StyledButton;
class TextRecherche;

// An on/off switch tinted orange when on.
class Interrupteur : public QAbstractButton {
    Q_OBJECT
public:
    explicit Interrupteur(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

protected:
    // QAbstractButton leaves painting pure virtual, so the switch must draw itself to be
    // instantiable.
    void paintEvent(QPaintEvent *event) override;
};

class EcranStocksView : public QWidget {
    Q_OBJECT

public:
    // The model is borrowed, so it must outlive the view.
    explicit EcranStocksView(EcranStocksModel &model, QWidget *parent = nullptr);

    EcranStocksModel &model() const { return m_model; }

    // For tests and screenshots.
    QTableView *table() const { return m_table; }
    TextRecherche *recherche() const { return m_recherche; }
    QComboBox *familles() const { return m_familles; }
    QWidget *overlay() const { return m_overlay; }
    // No inline body here: turning a QToolButton pointer such as m_majStock into a QWidget pointer
    // needs the full class, which this header only forward declares.
    QWidget *boutonMajStock() const;
    QWidget *boutonMajPrix() const;
    StyledButton *boutonStocks() const { return m_boutonStocks; }
    StyledButton *boutonPrix() const { return m_boutonPrix; }
    QLabel *nomProduit() const { return m_nom; }
    QPushButton *boutonAfficherProduit() const { return m_afficher; }
    QLabel *messageLien() const { return m_messageLien; }
    QLabel *texteStock() const { return m_texteStock; }
    QLabel *textePrix() const { return m_textePrix; }
    QWidget *aucunEquivalent() const { return m_aucunEquivalent; }
    QLabel *texteAucunEquivalent() const { return m_texteAucun; }
    QWidget *invitation() const { return m_invitation; }
    QWidget *details() const { return m_details; }

signals:
    // Each time the screen comes into view (not when the window is restored).
    void apparu();

protected:
    // Qt also sends show events when the window system restores a minimised window, marked as
    // spontaneous; those must not lead to apparu.
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *construirePanneauProduits();
    QWidget *construirePanneauWoo();
    QWidget *construirePanneauSynchronisations();
    QWidget *construireOverlay();
    void rafraichirListe();
    void rafraichirFamilles();
    void rafraichirPanneau();
    void rafraichirImage();
    void rafraichirSynchro();
    void rafraichirChargement();

    EcranStocksModel &m_model;
    // Null until assigned, and the accessors do not check. The class declares no destructor, so
    // these raw pointers rely on Qt's parent-child ownership for deletion.
    TextRecherche *m_recherche = nullptr;
    Interrupteur *m_interrupteur = nullptr;
    QComboBox *m_familles = nullptr;
    QTableView *m_table = nullptr;
    QLabel *m_produitsIgnores = nullptr;
    QWidget *m_overlay = nullptr;

    QWidget *m_details = nullptr;
    IndicateurChargement *m_indicateurWoo = nullptr;
    QWidget *m_invitation = nullptr;
    QWidget *m_aucunEquivalent = nullptr;
    QLabel *m_texteAucun = nullptr;
    QLabel *m_nom = nullptr;
    QLabel *m_image = nullptr;
    IndicateurChargement *m_indicateurImage = nullptr;
    QPushButton *m_afficher = nullptr;
    QLabel *m_lien = nullptr;
    QLabel *m_messageLien = nullptr;
    QPushButton *m_modifier = nullptr;
    QWidget *m_ligneStock = nullptr;
    QLabel *m_texteStock = nullptr;
    QToolButton *m_majStock = nullptr;
    QWidget *m_lignePrix = nullptr;
    QLabel *m_textePrix = nullptr;
    QToolButton *m_majPrix = nullptr;
    QLabel *m_description = nullptr;

    StyledButton *m_boutonStocks = nullptr;
    StyledButton *m_boutonPrix = nullptr;
    IndicateurChargement *m_indicateurStock = nullptr;
    IndicateurChargement *m_indicateurPrix = nullptr;
    QLabel *m_progressionStock = nullptr;
    QLabel *m_progressionPrix = nullptr;
};
