#pragma once

#include "records/store_configuration.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// The comparable form of a product name: its meaningful words and the
// attributes read out of it. Shop and Cogilog product names are only ever
// compared through it, the shop product's signature always first.
struct ProductNameSignature {
    QString normalizedName;
    QSet<QString> significantTokens;
    QSet<QString> materialTokens;
    QSet<QString> colorTokens;
    QSet<qint64> diametersMM;
    QSet<qint64> weightsGrams;

    friend bool operator==(const ProductNameSignature &, const ProductNameSignature &) = default;
};

// The same reading as plain lists: the significant tokens sorted without
// repeats, the material and colour words among them, the diameters and
// weights sorted without repeats. Both forms of a signature come from it.
struct ProductNameParts {
    QString normalizedName;
    QStringList significantTokens;
    QStringList materialTokens;
    QStringList colorTokens;
    std::vector<qint64> diametersMM;
    std::vector<qint64> weightsGrams;
};
ProductNameParts readProductNameParts(const QString &name);

// The fixed word tables (normalised, lower-case ASCII).
const QSet<QString> &signatureStopWords();
const QSet<QString> &signatureMaterialWords();
const QSet<QString> &signatureColorWords();

// Lower case without diacritics, the same on every workstation whatever its
// locale: canonical decomposition, combining marks dropped, Unicode case folding.
QString foldCaseAndDiacritics(const QString &text);

QString normalizeProductName(const QString &name);
ProductNameSignature makeProductNameSignature(const QString &name);
bool signaturesCompatible(const ProductNameSignature &a, const ProductNameSignature &b);
// Coverage is measured against a: pass the shop product first.
double signatureSimilarity(const ProductNameSignature &a, const ProductNameSignature &b);

// The one or two codes under which Cogilog may already know a shop product.
QSet<QString> candidateCodesForWooProduct(const WooStoreConfiguration &shop, qint64 wooID,
                                          const std::optional<QString> &code);

// Codes are compared trimmed, in canonical form, with inner tabs and line
// breaks as blanks, lower-cased.
QString normalizeCode(const QString &code);
QStringList normalizeCodeSet(const QSet<QString> &codes);
