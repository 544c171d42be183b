/*
 * Decodes a client from JSON and gives the client, product and family rows their equality and
 * hash. Both operations take the same fields, with ids and numbers as they are and texts through
 * the canonical helpers, so rows that compare equal also hash alike. A field added to one side has
 * to be added to the other, or QSet and QHash lookups miss.
 */
#include "records/cogilog_rows.h"

#include "records/json_reader.h"
#include "records/text.h"

using namespace Qt::StringLiterals;
using text::canonical;
using text::canonicallyEqual;

std::optional<ClientCogilog> ClientCogilog::fromJson(const QJsonObject &object, QString *error)
{
    // The lambda has no failure branch: it returns c even after a bad key, and decodeObject turns
    // the failure into an empty result.
    return json::decodeObject(object, error, [](json::Reader &r) {
        ClientCogilog c;
        c.id = r.required<qint64>("id"_L1);
        c.nom1 = r.required<QString>("nom1"_L1);
        c.nom2 = r.required<QString>("nom2"_L1);
        c.code = r.required<QString>("code"_L1);
        c.compad1 = r.required<QString>("compad1"_L1);
        c.num = r.required<QString>("num"_L1);
        c.voie = r.required<QString>("voie"_L1);
        c.cp = r.required<QString>("cp"_L1);
        c.ville = r.required<QString>("ville"_L1);
        c.cprenom = r.required<QString>("cprenom"_L1);
        c.cnom = r.required<QString>("cnom"_L1);
        return c;
    });
}

bool operator==(const ClientCogilog &a, const ClientCogilog &b)
{
    return a.id == b.id && canonicallyEqual(a.nom1, b.nom1) && canonicallyEqual(a.nom2, b.nom2)
        && canonicallyEqual(a.code, b.code) && canonicallyEqual(a.compad1, b.compad1) && canonicallyEqual(a.num, b.num)
        && canonicallyEqual(a.voie, b.voie) && canonicallyEqual(a.cp, b.cp) && canonicallyEqual(a.ville, b.ville)
        && canonicallyEqual(a.cprenom, b.cprenom) && canonicallyEqual(a.cnom, b.cnom);
}

size_t qHash(const ClientCogilog &c, size_t seed)
{
    seed = qHashMulti(seed, c.id, canonical(c.nom1), canonical(c.nom2), canonical(c.code), canonical(c.compad1),
                      canonical(c.num));
    // The first call's result seeds this one, so all eleven fields reach the hash.
    return qHashMulti(seed, canonical(c.voie), canonical(c.cp), canonical(c.ville), canonical(c.cprenom),
                      canonical(c.cnom));
}

bool operator==(const ProduitCogilog &a, const ProduitCogilog &b)
{
    return a.id == b.id && canonicallyEqual(a.nom, b.nom) && canonicallyEqual(a.code, b.code)
        && a.idfamille == b.idfamille && a.prix == b.prix && a.stock == b.stock;
}

size_t qHash(const ProduitCogilog &p, size_t seed)
{
    // Relies on Decimal hashing alike for prices its == calls equal.
    return qHashMulti(seed, p.id, canonical(p.nom), canonical(p.code), p.idfamille, p.prix, p.stock);
}

bool operator==(const FamilleCogilog &a, const FamilleCogilog &b)
{
    return a.id == b.id && canonicallyEqual(a.nom, b.nom);
}

size_t qHash(const FamilleCogilog &f, size_t seed)
{
    return qHashMulti(seed, f.id, canonical(f.nom));
}
