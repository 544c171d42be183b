/*
 * Declares a widget that holds its model and its controls as raw pointers and lends them through
 * const accessors. The control classes are only forward-declared, so a caller that uses a returned
 * control must include that control's own header. The resize handler is overridden here, and the
 * steps that refresh and place things stay private.
 */
#pragma once

// The product creation screen's window content: layout and bindings of
// VueLimiteeProduitsWooModel, nothing more.

#include <QList>
#include <QWidget>

struct Services;
class VueLimiteeProduitsWooModel;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class StyledButton;
class Voile;

class VueLimiteeProduitsWoo : public QWidget {
    Q_OBJECT

public:
    explicit VueLimiteeProduitsWoo(Services &services, QWidget *parent = nullptr);

    // Dereferences the pointer, so the model must exist before the first call and the reference
    // must not outlive it.
    VueLimiteeProduitsWooModel &model() const { return *m_model; }

    // The controls, for tests.
    QList<StyledButton *> boutonsNombre() const { return m_boutonsNombre; }
    StyledButton *boutonCreation() const { return m_boutonCreation; }
    StyledButton *boutonEmplacement() const { return m_boutonEmplacement; }
    QComboBox *selecteurBoutique() const { return m_selecteurBoutique; }
    QTableView *tableau() const { return m_tableau; }
    QWidget *indicateurChargement() const { return m_indicateur; }
    QWidget *banniere() const { return m_voile; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void actualiser();
    void actualiserBoutiques();
    void placerVoile();

    VueLimiteeProduitsWooModel *m_model;
    QLabel *m_texteBoutique;
    QLabel *m_titreBoutique;
    QComboBox *m_selecteurBoutique;
    QLabel *m_legende;
    QList<StyledButton *> m_boutonsNombre;
    QWidget *m_groupeCreation;
    StyledButton *m_boutonCreation;
    QWidget *m_indicateur;
    QLabel *m_texteChargement;
    // The pointers without an initialiser hold no usable value until the constructor assigns them;
    // this one can be tested for null.
    QLabel *m_texteTableauVide = nullptr;
    QWidget *m_cadreTableau;
    QTableView *m_tableau;
    QWidget *m_voile;
    Voile *m_voileFond;
    StyledButton *m_boutonEmplacement;
    bool m_majBoutiques = false;
};
