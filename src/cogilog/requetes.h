#pragma once

// The Cogilog statements whose rows are read as a whole table: the products
// (all of them, or those still available) and the clients copied into the
// store.

#include <QString>

namespace requetes_cogilog {

inline const QString produits =
    QStringLiteral("SELECT id, nom, code, id_gtprod, prix, stockqte, ptexte6 FROM gprodu00001");
inline const QString produitsDisponibles = QStringLiteral(
    "SELECT id, nom, code, id_gtprod, prix, stockqte, ptexte6 FROM gprodu00001 WHERE indisponible = false");
inline const QString clients =
    QStringLiteral("SELECT id, code, nom2, email, tel1, num, voie, compad1, cp, ville FROM gclien00001");

} // namespace requetes_cogilog
