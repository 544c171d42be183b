/*
 * Answers the invoice export's questions to Cogilog, one statement at a time, on a connection
 * borrowed by reference that the caller must keep alive and open. Most lookups go through scalar,
 * which turns a failed statement into a RunFailure and leaves an absent value for its caller to
 * interpret. The last invoice number and the full client record run their own cursor and translate
 * pg::Error themselves. The client record rests on one macro list of fields, expanded once into
 * the column names and once into the reads, so position alone ties a value to its field. The
 * category list prints its failure instead of throwing.
 */
#include "cogilog/invoice_lookups.h"

#include "cogilog/loaders.h"
#include "platform/console.h"
#include "platform/run.h"

#include <QSet>

CogilogInvoiceLookups::CogilogInvoiceLookups(pg::Connection &connection)
    : m_connection(connection)
{ }

std::optional<QString> CogilogInvoiceLookups::scalar(const QString &statement, const QList<pg::Parameter> &parameters,
                                                     const QString &what)
{
    // The value is taken from column 0, so each statement given here must select it first. Only
    // the echec state throws; no row and NULL both come out of valeur() as nothing, and callers
    // that need to tell them apart query directly, as fetchCategorieClientNom does.
    const ResultatRequeteScalaire result = executerRequeteScalaire(m_connection, statement, parameters, 0);
    if (result.aEchoue())
        throw RunFailure(QStringLiteral("Lecture Cogilog impossible (") + what + QStringLiteral(") : ") + result.texte);
    return result.valeur();
}

qint64 CogilogInvoiceLookups::dernierNumeroFacture()
{
    const QString reason = QStringLiteral("Le dernier numéro de facture de Cogilog n'a pas pu être lu : ");
    pg::Cursor cursor;
    try {
        // The cast makes the order numeric whatever the column's type; a
        // value that is not a number fails the statement.
        cursor =
            m_connection.execute(QStringLiteral("SELECT count(*), max(numero::text::numeric)::text FROM gfactu00001"));
        // An aggregate without GROUP BY gives one row even for an empty table, so a missing row is
        // a failure here and not a count of zero.
        const std::optional<pg::Row> row = cursor.next();
        if (!row)
            throw RunFailure(reason + QStringLiteral("aucune réponse."));
        // The count separates two cases in which max is NULL: an empty table, which gives 0, and a
        // table whose rows all lack a number, which throws below. Returning 0 for the second would
        // restart the numbering over existing invoices.
        const qint64 count = row->integer(0);
        if (count == 0)
            return 0;
        const std::optional<QString> text = row->value(1);
        if (!text)
            throw RunFailure(reason + QStringLiteral("aucun numéro renseigné."));
        // The numeric cast also lets decimals through, so the text must still be checked as a
        // whole number.
        const std::optional<qint64> number = pg::parseInteger(text->toUtf8());
        if (!number)
            throw RunFailure(reason + QStringLiteral("« ") + *text + QStringLiteral(" » n'est pas un nombre entier."));
        return *number;
    } catch (const pg::Error &error) {
        throw RunFailure(reason + error.description());
    }
}

std::optional<QString> CogilogInvoiceLookups::codeClientParId(qint64 id)
{
    return scalar(QStringLiteral("SELECT code FROM gclien00001 WHERE id = $1"), {id}, QStringLiteral("code client"));
}

std::optional<QString> CogilogInvoiceLookups::codeClientExistant(const QString &code)
{
    // The code is both the filter and the result: getting it back proves that a client carries it,
    // and nothing means that none does.
    return scalar(QStringLiteral("SELECT code FROM gclien00001 WHERE code = $1"), {code},
                  QStringLiteral("code client"));
}

std::optional<QString> CogilogInvoiceLookups::codeProduitParId(qint64 id)
{
    return scalar(QStringLiteral("SELECT code FROM gprodu00001 WHERE id = $1"), {id}, QStringLiteral("code produit"));
}

std::optional<QString> CogilogInvoiceLookups::codeProduitExistant(const QString &code)
{
    return scalar(QStringLiteral("SELECT code FROM gprodu00001 WHERE code = $1"), {code},
                  QStringLiteral("code produit"));
}

QString CogilogInvoiceLookups::colonneClient(const char *column, const QString &code)
{
    // A column name cannot be a bound parameter, so it is placed in the statement's text; pass
    // only fixed names from the code, as donneesFacturationClient does. The arg call fills %1 and
    // leaves $1 for the bound client code. No such client and a NULL column both give empty text.
    return scalar(QStringLiteral("SELECT %1 FROM gclien00001 WHERE code = $1").arg(QLatin1String(column)), {code},
                  QStringLiteral("client ") + code)
        .value_or(QString());
}

DonneesFacturationClient CogilogInvoiceLookups::donneesFacturationClient(const QString &code)
{
    // Each column is its own statement, and a failure in one of them throws, so the caller gets
    // all four reads or none.
    DonneesFacturationClient data;
    data.siret = colonneClient("siret", code);
    data.compte = colonneClient("compte", code);
    data.intracom = colonneClient("intracom", code);
    data.facturation = colonneClient("facturation", code);
    return data;
}

QString CogilogInvoiceLookups::fetchCategorieClientNom(const QString &code)
{
    const QString what = QStringLiteral("catégorie du client");
    // The name takes two steps, from the client's code to its category id, then from that id to
    // the name. The first step keeps the detailed state because an unknown client prints a console
    // line, while a client with a NULL category gives empty text silently.
    const ResultatRequeteScalaire category = executerRequeteScalaire(
        m_connection, QStringLiteral("SELECT id_gtclie FROM gclien00001 WHERE code = $1"), {code}, 0);
    switch (category.etat) {
    case ResultatRequeteScalaire::Etat::echec:
        throw RunFailure(QStringLiteral("Lecture Cogilog impossible (") + what + QStringLiteral(") : ")
                         + category.texte);
    case ResultatRequeteScalaire::Etat::aucuneLigne:
        console::print(QStringLiteral("Erreur lors de la récupération de id_gtclie"));
        return QString();
    case ResultatRequeteScalaire::Etat::valeurNulle:
        return QString();
    case ResultatRequeteScalaire::Etat::valeur:
        break;
    }
    // The scalar query delivers text, so the id is parsed before it is bound as an integer; a text
    // that does not parse ends with an empty name and no second query.
    const std::optional<qint64> id = pg::parseInteger(category.texte.toUtf8());
    if (!id)
        return QString();
    return scalar(QStringLiteral("SELECT nom FROM gtclie00001 WHERE id = $1"), {*id}, what).value_or(QString());
}

QString CogilogInvoiceLookups::fetchCompteComptable(qint64 id)
{
    return scalar(QStringLiteral("SELECT compte FROM ccompt00001 WHERE id = $1"), {id},
                  QStringLiteral("compte comptable"))
        .value_or(QString());
}

QStringList CogilogInvoiceLookups::clientInfoColumns()
{
    // The list is built once, on the first call. The #name operator turns each record field into
    // its column name, so renaming a field in the macro list also changes the column that is
    // selected.
    static const QStringList columns = [] {
        QStringList list;
#define TAVELIN_COLUMN_NAME(kind, name) list.append(QStringLiteral(#name));
        TAVELIN_CLIENT_INFO_FIELDS(TAVELIN_COLUMN_NAME)
#undef TAVELIN_COLUMN_NAME
        return list;
    }();
    return columns;
}

namespace {

// The conversions of the client record's columns.
void convert(std::optional<QString> &field, const std::optional<QString> &value)
{
    field = value;
}

void convert(std::optional<qint64> &field, const std::optional<QString> &value)
{
    // The overload is picked by the field's type. NULL and a text that parseInteger refuses both
    // leave the field without a value.
    field = value ? pg::parseInteger(value->toUtf8()) : std::nullopt;
}

void convert(std::optional<double> &field, const std::optional<QString> &value)
{
    field = value ? pg::parseReal(value->toUtf8()) : std::nullopt;
}

// Flags stored as PostgreSQL booleans ("t"/"f"); the others are integers
// where 1 means true, and are never empty.
void convertFlag(std::optional<bool> &field, const QString &name, const std::optional<QString> &value)
{
    // These names are compared with the field names spelled by the macro list, so a new boolean
    // column must be added here or it will be read as an integer flag.
    static const QSet<QString> booleans{QStringLiteral("appliquerpenalite"), QStringLiteral("sepapremier"),
                                        QStringLiteral("sepapremier2"), QStringLiteral("sepapremier3"),
                                        QStringLiteral("sepapremier4")};
    if (booleans.contains(name)) {
        field = value ? pg::parseBoolean(value->toUtf8()) : std::nullopt;
        return;
    }
    const std::optional<qint64> number = value ? pg::parseInteger(value->toUtf8()) : std::nullopt;
    // The field ends up holding true or false in this branch, even for NULL: 1 gives true, while
    // 0, 2 and NULL give false.
    field = number && *number == 1;
}

// Days ("pdate…") or timestamps without zone (the others).
void convertDate(std::optional<QDateTime> &field, const QString &name, const std::optional<QString> &value)
{
    if (!value) {
        field.reset();
        return;
    }
    // Only the name's prefix chooses the parser, so a new day column whose name does not start
    // with "pdate" would be read as a timestamp.
    field =
        name.startsWith(QStringLiteral("pdate")) ? pg::parseDate(value->toUtf8()) : pg::parseTimestamp(value->toUtf8());
}

} // namespace

ClientInfo CogilogInvoiceLookups::clientInfoFromColumns(const QList<std::optional<QString>> &values)
{
    ClientInfo info;
    qsizetype index = 0;
    // Hands out the values in order, one per call. Past the end of a short list it gives nothing,
    // so the remaining fields are treated as NULL instead of reading out of bounds.
    const auto next = [&values, &index]() -> std::optional<QString> {
        const qsizetype i = index++;
        return i < values.size() ? values.at(i) : std::nullopt;
    };
// The integer, text and double kinds share the same call, and the field's C++ type selects the
// convert overload. Boolean and date also pass the name, which their conversions need to choose a
// format.
#define TAVELIN_READ_integer(name) convert(info.name, next());
#define TAVELIN_READ_text(name) convert(info.name, next());
#define TAVELIN_READ_double(name) convert(info.name, next());
#define TAVELIN_READ_Boolean(name) convertFlag(info.name, QStringLiteral(#name), next());
#define TAVELIN_READ_date(name) convertDate(info.name, QStringLiteral(#name), next());
#define TAVELIN_READ_FIELD(kind, name) TAVELIN_READ_##kind(name)
    // Expands to one statement per field, so the calls to next() run in list order, the same order
    // clientInfoColumns gives to the SELECT. Reading a field out of turn would shift every value
    // after it.
    TAVELIN_CLIENT_INFO_FIELDS(TAVELIN_READ_FIELD)
#undef TAVELIN_READ_FIELD
#undef TAVELIN_READ_integer
#undef TAVELIN_READ_text
#undef TAVELIN_READ_double
#undef TAVELIN_READ_Boolean
#undef TAVELIN_READ_date
    return info;
}

ClientInfo CogilogInvoiceLookups::loadClientInfo(const QString &code)
{
    const QStringList columns = clientInfoColumns();
    try {
        pg::Cursor cursor = m_connection.execute(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "))
                                                     + QStringLiteral(" FROM gclien00001 WHERE code = $1 LIMIT 1"),
                                                 {code});
        const std::optional<pg::Row> row = cursor.next();
        if (!row)
            return ClientInfo();
        QList<std::optional<QString>> values;
        values.reserve(columns.size());
        // The values keep the SELECT's column order, and a NULL stays an empty optional, which
        // clientInfoFromColumns expects.
        for (int i = 0; i < row->columnCount(); ++i)
            values.append(row->value(i));
        return clientInfoFromColumns(values);
    } catch (const pg::Error &error) {
        throw RunFailure(QStringLiteral("Lecture Cogilog impossible (fiche du client ") + code + QStringLiteral(") : ")
                         + error.description());
    }
}

QList<CategorieClient> CogilogInvoiceLookups::chargerCategoriesClients()
{
    // The prompt takes id 0 and comes first, so the list is never empty.
    QList<CategorieClient> list{CategorieClient{0, QStringLiteral("Choisir une catégorie")}};
    try {
        pg::Cursor cursor = m_connection.execute(QStringLiteral("SELECT id, nom FROM gtclie00001"));
        while (const std::optional<pg::Row> row = cursor.next()) {
            // A category without a name is still one; one without an id is not.
            if (!row->isNull(0))
                list.append(CategorieClient{row->integer(0), row->optionalText(1).value_or(QString())});
        }
    } catch (const pg::Error &error) {
        // Unlike the other lookups, this one does not stop the export; categories appended before
        // the error stay in the list.
        console::print(QStringLiteral("Erreur lors de l'exécution de la requête : ") + error.description());
    }
    return list;
}

QString CogilogInvoiceLookups::shippingProductCode(const QString &fraisPort)
{
    // The setting holds a product id as text. When it is not a number, the answer is empty text
    // without a query.
    const std::optional<qint64> id = pg::parseInteger(fraisPort.toUtf8());
    if (!id)
        return QString();
    return scalar(QStringLiteral("SELECT code FROM gprodu00001 WHERE id = $1"), {*id},
                  QStringLiteral("produit des frais de port"))
        .value_or(QString());
}
