/*
 * Turns the shop's JSON for products and variations into records, and builds the row and the name
 * under which a variation is shown. Each fromJson goes through json::decodeObject with the read
 * function of its type, and the nested images and attributes are read by the read functions of
 * their own types. ProduitsWoo and VariationDetails share two templates for their common keys,
 * while Product has its own, stricter reading. The ProduitsWoo constructor merges a
 * VariationDetails with its parent and gets the row's name from nameWithAttributes, which in turn
 * relies on the attribute ranking.
 */
#include "records/product.h"

#include "records/text.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;
using json::Rule;

ProductImage ProductImage::read(json::Reader &r)
{
    ProductImage image;
    image.id = r.required<qint64>("id"_L1);
    image.src = r.required<QString>("src"_L1);
    return image;
}

ProductAttribute ProductAttribute::read(json::Reader &r)
{
    ProductAttribute a;
    a.id = r.required<qint64>("id"_L1);
    a.name = r.required<QString>("name"_L1);
    // A missing list leaves options unset, which stays distinct from a list that is present but
    // empty.
    if (std::optional<QList<QString>> options = r.scalarList<QString>("options"_L1, Rule::Optional))
        a.options = QStringList(*options);
    return a;
}

Attribute Attribute::read(json::Reader &r)
{
    Attribute a;
    a.id = r.required<qint64>("id"_L1);
    a.name = r.required<QString>("name"_L1);
    a.option = r.optional<QString>("option"_L1);
    return a;
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Positions in it are the sort ranks, so moving an entry changes the names generated
// for variations.
const QStringList &preferredAttributeOrder()
{
    static const QStringList order{u"Couleur"_s, u"Diamètre"_s, u"Poids"_s, u"Longueur"_s};
    return order;
}

namespace {
// Gives the index of the first matching name, or the largest qsizetype when there is none, so that
// unlisted names sort behind the listed ones. With the preferred list, "Couleur" gives 0 and
// "Poids" gives 2.
qsizetype attributeRank(const QString &name, const QStringList &order)
{
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (text::canonicallyEqual(order.at(i), name))
            return i;
    }
    return std::numeric_limits<qsizetype>::max();
}
} // namespace

// Only the names count, not the options. Two names outside the list share one rank, so neither is
// less than the other, and a sort has to be stable to keep their order.
bool attributeOrderLess(const std::pair<QString, QString> &a, const std::pair<QString, QString> &b,
                        const QStringList &order)
{
    return attributeRank(a.first, order) < attributeRank(b.first, order);
}

// Tests the raw value itself instead of asking for one type, so 12 and "12" both give "12", while
// null or a boolean gives nothing.
std::optional<QString> readIntegerOrText(const json::Reader &reader, QLatin1StringView key)
{
    const QJsonValue value = reader.raw(key);
    if (const std::optional<qint64> number = json::exactInteger(value))
        return QString::number(*number);
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

namespace {

// The keys a product row and a variation read alike, in the order they are read.
template <typename Row>
void readIdentityFields(Row &row, json::Reader &r)
{
    // The template assigns by field name, so both record types must keep the same names for these
    // fields.
    row.id = r.required<qint64>("id"_L1);
    row.name = r.lenient<QString>("name"_L1);
    row.description = r.lenient<QString>("description"_L1);
    row.short_description = r.lenient<QString>("short_description"_L1);
    row.permalink = r.required<QString>("permalink"_L1);
    row.parent_id = r.lenient<qint64>("parent_id"_L1);
    row.type = r.lenient<QString>("type"_L1);
    row.status = r.lenient<QString>("status"_L1);
    row.sku = r.lenient<QString>("sku"_L1);
    row.images = r.list("images"_L1, Rule::Lenient, &ProductImage::read);
    row.stock_quantity = r.lenient<qint64>("stock_quantity"_L1);
    row.attributes = r.list("attributes"_L1, Rule::Lenient, &Attribute::read);
}

template <typename Row>
void readPriceFields(Row &row, json::Reader &r)
{
    row.price = r.required<QString>("price"_L1);
    row.regularPrice = r.lenient<QString>("regularPrice"_L1);
    row.salePrice = r.lenient<QString>("salePrice"_L1);
    row.dateOnSaleFrom = r.lenient<QString>("dateOnSaleFrom"_L1);
    row.dateOnSaleTo = r.lenient<QString>("dateOnSaleTo"_L1);
    row.on_sale = r.required<bool>("on_sale"_L1);
    row.purchasable = r.required<bool>("purchasable"_L1);
}

} // namespace

ProduitsWoo ProduitsWoo::read(json::Reader &r)
{
    ProduitsWoo p;
    readIdentityFields(p, r);
    p.date_created = r.lenient<QString>("date_created"_L1);
    p.date_created_gmt = r.lenient<QString>("date_created_gmt"_L1);
    p.date_modified = r.lenient<QString>("date_modified"_L1);
    readPriceFields(p, r);
    p.tax_status = r.required<QString>("tax_status"_L1);
    p.manage_stock = r.required<bool>("manage_stock"_L1);
    p.weight = r.lenient<QString>("weight"_L1);
    // Optional is stricter than the Lenient reads around it: a missing or null list becomes an
    // empty one, but a value of another type fails.
    p.variations = r.scalarList<qint64>("variations"_L1, Rule::Optional).value_or(QList<qint64>{});
    p.compteComptableAchats = r.lenient<QString>("compteComptableAchats"_L1);
    p.compteComptableVentes = r.lenient<QString>("compteComptableVentes"_L1);
    p.famille = r.lenient<QString>("famille"_L1);
    p.tauxTVA = r.lenient<QString>("tauxTVA"_L1);
    p.tauxTVAId = r.lenient<QString>("tauxTVAId"_L1);
    p.tax_class = r.lenient<QString>("tax_class"_L1);
    p.total_sales = readIntegerOrText(r, "total_sales"_L1);
    return p;
}

// read returns a plain record; the optional result and the error text come through decodeObject.
std::optional<ProduitsWoo> ProduitsWoo::fromJson(const QJsonObject &object, QString *error)
{
    return json::decodeObject(object, error, &ProduitsWoo::read);
}

// Prices, stock, dates, status and attributes come from the variation; descriptions, accounting
// fields, VAT fields and tax class come from the parent, even where the variation has its own.
// Images fall back to the parent's only when the variation's list is absent, so a present but
// empty list is kept. parent_id is taken from the parent itself, not from the variation's key, and
// variations stays empty.
ProduitsWoo::ProduitsWoo(const VariationDetails &variation, const ProduitsWoo &parent)
    : id(variation.id)
    , name(variation.nameWithAttributes(parent.name))
    , description(parent.description)
    , short_description(parent.short_description)
    , permalink(variation.permalink)
    , parent_id(parent.id)
    , type(u"variation"_s)
    , status(variation.status)
    , sku(variation.sku)
    , images(variation.images ? variation.images : parent.images)
    , stock_quantity(variation.stock_quantity)
    , attributes(variation.attributes)
    , date_created(variation.date_created)
    , date_created_gmt(variation.date_created_gmt)
    , date_modified(variation.date_modified)
    , price(variation.price)
    , regularPrice(variation.regularPrice)
    , salePrice(variation.salePrice)
    , dateOnSaleFrom(variation.dateOnSaleFrom)
    , dateOnSaleTo(variation.dateOnSaleTo)
    , on_sale(variation.on_sale)
    , purchasable(variation.purchasable)
    , tax_status(variation.tax_status)
    , manage_stock(variation.manage_stock)
    , weight(variation.weight)
    , compteComptableAchats(parent.compteComptableAchats)
    , compteComptableVentes(parent.compteComptableVentes)
    , famille(parent.famille)
    , tauxTVA(parent.tauxTVA)
    , tauxTVAId(parent.tauxTVAId)
    , tax_class(parent.tax_class)
    , total_sales(variation.total_sales)
{ }

// A row built from a variation carries its parent's id, so with a non-zero id it takes the SKU
// branch. The substitute texts replace an absent value only; an empty text is returned as it is.
QString ProduitsWoo::displayName() const
{
    // Shops send parent_id 0 on every product that is not a variation.
    if (!parent_id || *parent_id == 0)
        return name.value_or(u"Nom non disponible"_s);
    return sku.value_or(u"SKU non disponible"_s);
}

VariationDetails VariationDetails::read(json::Reader &r)
{
    VariationDetails v;
    readIdentityFields(v, r);
    // The creation and modification dates are required here, whereas ProduitsWoo accepts a row
    // without them.
    v.date_created = r.required<QString>("date_created"_L1);
    v.date_created_gmt = r.lenient<QString>("date_created_gmt"_L1);
    v.date_modified = r.required<QString>("date_modified"_L1);
    readPriceFields(v, r);
    // These fallbacks match the defaults declared in the struct, so a row lacking the keys agrees
    // with a default-made record.
    v.tax_status = r.lenient<QString>("tax_status"_L1).value_or(u"taxable"_s);
    v.manage_stock = r.lenient<bool>("manage_stock"_L1).value_or(false);
    v.weight = r.lenient<QString>("weight"_L1);
    v.compteComptableAchats = r.lenient<QString>("compteComptableAchats"_L1);
    v.compteComptableVentes = r.lenient<QString>("compteComptableVentes"_L1);
    v.famille = r.lenient<QString>("famille"_L1);
    v.total_sales = readIntegerOrText(r, "total_sales"_L1);
    return v;
}

std::optional<VariationDetails> VariationDetails::fromJson(const QJsonObject &object, QString *error)
{
    return json::decodeObject(object, error, &VariationDetails::read);
}

// Collects the pairs, sorts them by rank, then joins them. With the preferred order, Taille = L
// followed by Couleur = Rouge gives: Couleur: "Rouge", Taille: "L".
QString VariationDetails::attributesSummary(const QStringList &order) const
{
    if (!attributes)
        return {};
    QList<std::pair<QString, QString>> pairs;
    for (const Attribute &attribute : *attributes) {
        if (attribute.option)
            pairs.append({attribute.name, QLatin1Char('"') + *attribute.option + QLatin1Char('"')});
    }
    // Stability matters because all names outside the list tie; they keep the order in which the
    // shop sent them.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [&order](const auto &a, const auto &b) { return attributeOrderLess(a, b, order); });
    QStringList rendered;
    rendered.reserve(pairs.size());
    for (const auto &[attributeName, quotedOption] : pairs)
        rendered.append(attributeName + u": "_s + quotedOption);
    return rendered.join(u", "_s);
}

// The variation's own name plays no part. Parent "Bague" with the single attribute Couleur = Or
// gives: Bague [Couleur: "Or"].
QString VariationDetails::nameWithAttributes(const std::optional<QString> &parentName) const
{
    if (!parentName)
        return u"Sans nom"_s;
    const QString summary = attributesSummary(preferredAttributeOrder());
    if (summary.isEmpty())
        return *parentName;
    return *parentName + u" ["_s + summary + u"]"_s;
}

// Optional keys of the wrong type fail here instead of being ignored. Attributes are read as
// ProductAttribute, which keeps the whole list of options rather than one chosen value.
Product Product::read(json::Reader &r)
{
    Product p;
    p.id = r.required<qint64>("id"_L1);
    p.name = r.optional<QString>("name"_L1);
    p.description = r.optional<QString>("description"_L1);
    p.short_description = r.optional<QString>("short_description"_L1);
    p.permalink = r.required<QString>("permalink"_L1);
    p.parent_id = r.optional<qint64>("parent_id"_L1);
    p.type = r.optional<QString>("type"_L1);
    p.status = r.optional<QString>("status"_L1);
    p.sku = r.optional<QString>("sku"_L1);
    p.images = r.list("images"_L1, Rule::Optional, &ProductImage::read);
    p.stock_quantity = r.optional<qint64>("stock_quantity"_L1);
    p.attributes = r.list("attributes"_L1, Rule::Optional, &ProductAttribute::read);
    return p;
}

std::optional<Product> Product::fromJson(const QJsonObject &object, QString *error)
{
    return json::decodeObject(object, error, &Product::read);
}
