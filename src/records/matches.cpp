/*
 * Builds the ids, equality, hash, labels and French texts that go with paired shop and Cogilog
 * records. The ids share one joining helper, which puts the shop id in front so that equal record
 * numbers in two shops stay apart. Equality and hash of a proposed pair both reduce the shop id to
 * its canonical form and have to change together. For a product assessment, the sentence and the
 * badge are chosen from the same stored state and linked shop names, and the sentence takes its
 * percentage from the similarity.
 */
#include "records/matches.h"

#include "records/text.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
QString joinedId(const QString &storeID, qint64 first, qint64 second)
{
    return storeID + QLatin1Char('-') + QString::number(first) + QLatin1Char('-') + QString::number(second);
}

// An absent text and an empty one count the same, so the messages never print empty parentheses or
// a name separator with nothing after it.
bool hasText(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}
} // namespace

QString ClientMatch::id() const
{
    return joinedId(storeID, clientWoo.id, clientCogilog.id);
}

// The Cogilog id comes before the shop customer id, the reverse of ClientMatch::id, so one pair
// has different ids in the two types. Shop "s1", Cogilog client 7 and no shop customer give
// "s1-7-0".
QString ClientMatchOptional::id() const
{
    return joinedId(storeID, clientCogilog.id, clientWoo ? clientWoo->id : 0);
}

bool operator==(const ClientMatchOptional &a, const ClientMatchOptional &b)
{
    if (!text::canonicallyEqual(a.storeID, b.storeID) || a.clientCogilog.id != b.clientCogilog.id)
        return false;
    // Settles the mixed case first, so the last line may dereference both customers as soon as one
    // is known to be present.
    if (a.clientWoo.has_value() != b.clientWoo.has_value())
        return false;
    return !a.clientWoo || a.clientWoo->id == b.clientWoo->id;
}

// Hashes exactly what operator== compares, as equal pairs must have equal hashes in a QSet or
// QHash. The has_value flag separates an absent customer from one whose id is 0.
size_t qHash(const ClientMatchOptional &m, size_t seed)
{
    return qHashMulti(seed, text::canonical(m.storeID), m.clientCogilog.id, m.clientWoo.has_value(),
                      m.clientWoo ? m.clientWoo->id : 0);
}

QString ProduitMatch::id() const
{
    return joinedId(storeID, produitWoo.id, produitCogilog.id);
}

QString storeLabel(const QString &storeID, const QList<WooStoreConfiguration> &shops)
{
    for (const WooStoreConfiguration &shop : shops) {
        if (text::canonicallyEqual(shop.id, storeID))
            return shop.displayName();
    }
    return storeID;
}

QString ClientCorrespondanceRow::id() const
{
    return joinedId(storeID, wooID, cogilogID);
}

QString ProductCorrespondanceRow::id() const
{
    return joinedId(storeID, wooID, cogilogID);
}

int ProductCreationAssessment::similarityPercent() const
{
    const double value = similarity.value_or(0.0) * 100.0;
    // Has to precede the cast, since converting NaN or a value outside the range of int is
    // undefined. An infinite similarity therefore gives 0, not 100.
    if (!std::isfinite(value) || value <= 0.0)
        return 0;
    if (value >= 100.0)
        return 100;
    // Truncation never rounds up: 0.875 gives 87, and 0.999 gives 99, so 100 is kept for a full
    // match.
    return static_cast<int>(std::trunc(value));
}

QString ProductCreationAssessment::message() const
{
    const QString shops = linkedStoreNames.join(u", "_s);
    const bool nameShown = hasText(cogilogName);
    const bool codeShown = hasText(cogilogCode);
    QString m;
    switch (state) {
    case ProductCreationAssessmentState::newProduct:
        return u"Aucun équivalent n'a été détecté dans Cogilog."_s;
    case ProductCreationAssessmentState::mappedNeedsConfirmation:
        m = u"Une correspondance interne a été détectée avec "_s + cogilogName.value_or(u"un produit Cogilog"_s);
        if (codeShown)
            m += u" (code actuel "_s + *cogilogCode + u")"_s;
        m += u". Le produit reste à finaliser dans l'onglet Rapprochement."_s;
        // The two mapped states name the shops from two upwards.
        if (linkedStoreNames.size() >= 2)
            m += u" Lié aux boutiques : "_s + shops + u"."_s;
        return m;
    case ProductCreationAssessmentState::alreadyAlignedCurrentStore:
        m = u"Produit déjà aligné avec "_s + cogilogName.value_or(u"un produit Cogilog"_s);
        if (codeShown)
            m += u" (code "_s + *cogilogCode + u")"_s;
        if (linkedStoreNames.size() >= 2)
            m += u". Lié aux boutiques : "_s + shops + u"."_s;
        return m;
    case ProductCreationAssessmentState::existingCogilogCode:
        m = u"Un produit Cogilog existe déjà avec le même code"_s;
        if (codeShown)
            m += u" ("_s + *cogilogCode + u")"_s;
        if (nameShown)
            m += u" : "_s + *cogilogName;
        // Unlike the mapped states, a single linked shop is already worth naming here.
        if (!linkedStoreNames.isEmpty())
            m += u". Déjà lié aux boutiques : "_s + shops + u"."_s;
        return m;
    case ProductCreationAssessmentState::existingCogilogName:
        m = u"Un produit Cogilog porte déjà le même nom"_s;
        if (nameShown)
            m += u" : "_s + *cogilogName;
        if (codeShown)
            m += u" (code "_s + *cogilogCode + u")"_s;
        if (!linkedStoreNames.isEmpty())
            m += u". Déjà lié aux boutiques : "_s + shops + u"."_s;
        return m;
    case ProductCreationAssessmentState::probableDuplicate:
        m = u"Produit Cogilog très proche détecté"_s;
        if (nameShown)
            m += u" : "_s + *cogilogName;
        if (codeShown)
            m += u" (code "_s + *cogilogCode + u")"_s;
        m += u". Similarité estimée : "_s + QString::number(similarityPercent()) + u"%."_s;
        if (!linkedStoreNames.isEmpty())
            m += u" Déjà lié aux boutiques : "_s + shops + u"."_s;
        return m;
    }
    return m;
}

// Uses the same threshold of two linked shops as message(), so badge and sentence agree on when a
// product is shared.
QString ProductCreationAssessment::badgeTitle() const
{
    switch (state) {
    case ProductCreationAssessmentState::newProduct:
        return u"Nouveau"_s;
    case ProductCreationAssessmentState::mappedNeedsConfirmation:
        return linkedStoreNames.size() >= 2 ? u"Produit partagé"_s : u"Correspondance détectée"_s;
    case ProductCreationAssessmentState::alreadyAlignedCurrentStore:
        return linkedStoreNames.size() >= 2 ? u"Produit partagé"_s : u"Déjà rapproché"_s;
    case ProductCreationAssessmentState::existingCogilogCode:
        return u"Déjà dans Cogilog"_s;
    case ProductCreationAssessmentState::existingCogilogName:
        return u"Nom identique"_s;
    case ProductCreationAssessmentState::probableDuplicate:
        return u"Doublon probable"_s;
    }
    return {};
}

int FactureAlert::id() const
{
    switch (kind) {
    case Kind::confirm:
        return 0;
    case Kind::error:
        return 1;
    case Kind::multiStoreWarning:
        return 2;
    }
    return 0;
}
