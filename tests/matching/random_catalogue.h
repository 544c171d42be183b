#pragma once

// Random shop and Cogilog catalogues that look like a filament shop: names
// with materials, colours, diameters and weights, typos, accents, empty
// names, codes in several cases and spellings, and excluded pairs.

#include "matching/client_matching.h"
#include "matching/product_matching.h"

#include <QList>
#include <QRandomGenerator>

namespace catalogue {

struct Products {
    QList<MatchingProduct> shop;
    QList<MatchingProduct> cogilog;
    QList<MatchPair> excluded;
};

struct Clients {
    QList<MatchingClient> shop;
    QList<MatchingClient> cogilog;
    QList<MatchPair> excluded;
    QHash<qint64, qint64> existing;
};

WooStoreConfiguration shopConfiguration(bool legacy);

QString randomProductName(QRandomGenerator &random, int numberPercent = 10);
// A name close to the given one: words dropped, swapped, added or mistyped.
QString variantOf(const QString &name, QRandomGenerator &random);

Products randomProducts(QRandomGenerator &random, int shopCount, int cogilogCount, const WooStoreConfiguration &store,
                        int numberPercent = 10);
Clients randomClients(QRandomGenerator &random, int shopCount, int cogilogCount);

ExcludedPairs toSet(const QList<MatchPair> &pairs);

} // namespace catalogue
