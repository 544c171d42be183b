/*
 * Checks how JSON answers from a WooCommerce shop are decoded into ProduitsWoo rows, stock Product
 * records and VariationDetails, and how a variation and its parent product are joined into one
 * row. The usual path is to load a stored answer, sometimes change a key, call fromJson, then
 * compare the record or the start of the error text. The three records differ in strictness: a
 * value that leaves a row's field empty can make Product refuse the whole answer, and the tests
 * pin down both sides. Slots ending in _data feed the slot of the same name, which Qt Test runs
 * once per data row. Tests share constants but no changing state, so they can run in any order.
 */
#include "record_fixtures.h"
#include "records/product.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Expected texts of the public simple product, shared by its row test and its stock product test.
// The closing newline belongs to the value: texts are compared exactly as the shop sent them, HTML
// tags included.
const QString productDescription =
    u"<p>Pellentesque habitant morbi tristique senectus et netus et malesuada fames ac turpis egestas. Vestibulum tortor quam, feugiat vitae, ultricies eget, tempor sit amet, ante. Donec eu libero sit amet quam egestas semper. Aenean ultricies mi vitae est. Mauris placerat eleifend leo.</p>\n"_s;
const QString productShortDescription =
    u"<p>Pellentesque habitant morbi tristique senectus et netus et malesuada fames ac turpis egestas.</p>\n"_s;
// The &rsquo; entity is expected as written, because decoding does not turn HTML into plain text.
const QString ownDescription =
    u"<p>Bobine de 1 kg, diamètre 1,75 mm ± 0,02 mm.</p>\n<p>Température d&rsquo;impression conseillée : 200 à 215 °C.</p>\n"_s;

// Shorthand for the data rows below. An option of std::nullopt stands for an attribute that names
// no choice, which is not the same as an empty one.
Attribute attribute(qint64 id, const QString &name, const std::optional<QString> &option)
{
    return Attribute{id, name, option};
}

// Builds the smallest variation that variationNames needs. The id is an arbitrary 1; what matters
// to the name is the attribute list, which may itself be absent.
VariationDetails variationWith(const std::optional<QList<Attribute>> &attributes)
{
    VariationDetails v;
    v.id = 1;
    v.attributes = attributes;
    return v;
}
} // namespace

// Qt Test finds the private slots through the meta-object, so a new test needs no registration
// beyond being declared here. Fixtures are loaded again inside the tests, so a change made to one
// object does not reach another test.
class TestProductRecords : public QObject {
    Q_OBJECT

private slots:
    // Reads a complete simple product as a row and checks nearly every field, so that a renamed or
    // dropped key shows up here first.
    void simpleProductFixture()
    {
        QString error;
        const auto p = ProduitsWoo::fromJson(wooFixtureObject("product.json"), &error);
        // QVERIFY2 leaves the test function on failure, so the lines below never dereference an
        // empty optional. The decoder's own message is shown as the reason.
        QVERIFY2(p.has_value(), qPrintable(error));
        QCOMPARE(p->id, 4101);
        QCOMPARE(p->name, u"Filament PLA 1,75 mm – Noir de jais"_s);
        QCOMPARE(p->description, ownDescription);
        QCOMPARE(p->short_description, u"<p>PLA noir mat, bobine en carton recyclable.</p>\n"_s);
        QCOMPARE(p->permalink, u"https://atelier-tavelin.example/produit/filament-pla-175-noir-de-jais/"_s);
        QCOMPARE(p->parent_id, qint64(0));
        QCOMPARE(p->type, u"simple"_s);
        QCOMPARE(p->status, u"publish"_s);
        QCOMPARE(p->sku, u"PLA175-NOIR-1K"_s);
        QVERIFY(p->images.has_value());
        QCOMPARE(p->images->size(), 2);
        QCOMPARE(p->images->at(0).id, 7710);
        QCOMPARE(p->images->at(0).src,
                 u"https://atelier-tavelin.example/wp-content/uploads/2024/11/pla-noir-bobine.jpg"_s);
        QCOMPARE(p->images->at(1).id, 7711);
        QCOMPARE(p->images->at(1).src,
                 u"https://atelier-tavelin.example/wp-content/uploads/2024/11/pla-noir-etiquette.jpg"_s);
        // The stock is managed: a number.
        QCOMPARE(p->manage_stock, true);
        QCOMPARE(p->stock_quantity, qint64(37));
        // A list that is present but empty is kept apart from an absent one, hence the two checks.
        // Calling isEmpty alone on an empty optional would be undefined.
        QVERIFY(p->attributes.has_value());
        QVERIFY(p->attributes->isEmpty());
        // Dates stay the text the shop sent, with no parsing and no time zone change.
        QCOMPARE(p->date_created, u"2024-11-04T09:12:45"_s);
        QCOMPARE(p->date_modified, u"2025-01-17T16:40:03"_s);
        // The sale price as the shop wrote it, one decimal.
        QCOMPARE(p->price, u"22.5"_s);
        // The shop names its own price and sale fields otherwise.
        QCOMPARE(p->regularPrice, std::nullopt);
        QCOMPARE(p->salePrice, std::nullopt);
        QCOMPARE(p->dateOnSaleFrom, std::nullopt);
        QCOMPARE(p->dateOnSaleTo, std::nullopt);
        QCOMPARE(p->on_sale, true);
        QCOMPARE(p->purchasable, true);
        QCOMPARE(p->tax_status, u"taxable"_s);
        QCOMPARE(p->weight, u"1.25"_s);
        QVERIFY(p->variations.isEmpty());
        // Decoding this answer leaves the accounting, family and tax rate fields unset.
        // variationFixtureAndItsRow fills them by hand to show how they pass to a variation's row.
        QCOMPARE(p->compteComptableAchats, std::nullopt);
        QCOMPARE(p->compteComptableVentes, std::nullopt);
        QCOMPARE(p->famille, std::nullopt);
        QCOMPARE(p->tauxTVA, std::nullopt);
        QCOMPARE(p->tauxTVAId, std::nullopt);
        // An empty text is a value of its own and must not be turned into std::nullopt.
        QCOMPARE(p->tax_class, u""_s);
        // The sales count is held as text whatever its JSON form; totalSales covers the
        // conversion.
        QCOMPARE(p->total_sales, u"318"_s);
        // parent_id 0 means no parent: a simple product goes by its name.
        QCOMPARE(p->displayName(), u"Filament PLA 1,75 mm – Noir de jais"_s);
    }

    // Reads the same answer as simpleProductFixture through the stricter Product decoder, so both
    // records must agree on the fields they share.
    void simpleProductFixtureAsStockProduct()
    {
        QString error;
        const auto p = Product::fromJson(wooFixtureObject("product.json"), &error);
        QVERIFY2(p.has_value(), qPrintable(error));
        QCOMPARE(p->id, 4101);
        QCOMPARE(p->name, u"Filament PLA 1,75 mm – Noir de jais"_s);
        QCOMPARE(p->description, ownDescription);
        QCOMPARE(p->short_description, u"<p>PLA noir mat, bobine en carton recyclable.</p>\n"_s);
        QCOMPARE(p->permalink, u"https://atelier-tavelin.example/produit/filament-pla-175-noir-de-jais/"_s);
        QCOMPARE(p->parent_id, qint64(0));
        QCOMPARE(p->type, u"simple"_s);
        QCOMPARE(p->status, u"publish"_s);
        QCOMPARE(p->sku, u"PLA175-NOIR-1K"_s);
        QCOMPARE(p->images->size(), 2);
        QCOMPARE(p->images->at(1).src,
                 u"https://atelier-tavelin.example/wp-content/uploads/2024/11/pla-noir-etiquette.jpg"_s);
        QCOMPARE(p->stock_quantity, qint64(37));
        QVERIFY(p->attributes.has_value() && p->attributes->isEmpty());
        // For a product, identity() gives the shop's id.
        QCOMPARE(p->identity(), 4101);
    }

    // Decodes one variable product twice, as a row and as a stock product. The main difference is
    // in the attributes: the row looks for a single "option", while Product reads the list of
    // "options".
    void variableProductFixture()
    {
        QString error;
        const auto row = ProduitsWoo::fromJson(wooFixtureObject("product-variable.json"), &error);
        QVERIFY2(row.has_value(), qPrintable(error));
        QCOMPARE(row->id, 4120);
        QCOMPARE(row->name, u"Filament PETG 1,75 mm"_s);
        QCOMPARE(row->type, u"variable"_s);
        QCOMPARE(row->permalink, u"https://atelier-tavelin.example/produit/filament-petg-175/"_s);
        // The lowest price of its variations; its own regular price is empty.
        QCOMPARE(row->price, u"27.90"_s);
        QCOMPARE(row->purchasable, true);
        QCOMPARE(row->date_created, u"2024-09-18T14:03:27"_s);
        // The stock is not managed: null.
        QCOMPARE(row->manage_stock, false);
        // No stock figure is std::nullopt and not 0, so an untracked product cannot be taken for
        // one that has sold out.
        QCOMPARE(row->stock_quantity, std::nullopt);
        QCOMPARE(row->images->size(), 3);
        QCOMPARE(row->images->at(2).id, 7732);
        QCOMPARE(row->images->at(2).src,
                 u"https://atelier-tavelin.example/wp-content/uploads/2024/09/petg-blanc.jpg"_s);
        // Product attributes carry "options", so a row's attribute has no option.
        QCOMPARE(row->attributes->size(), 2);
        QCOMPARE(row->attributes->at(0).id, 2);
        QCOMPARE(row->attributes->at(0).name, u"Couleur"_s);
        QCOMPARE(row->attributes->at(0).option, std::nullopt);
        // An attribute id of 0 is valid. WooCommerce uses it for attributes defined on the product
        // itself, so several attributes of one product may share it and it cannot serve as a key.
        QCOMPARE(row->attributes->at(1).id, 0);
        QCOMPARE(row->attributes->at(1).name, u"Poids"_s);
        // The ids keep the order of the answer. 4121 is the variation in variation.json and 4122
        // the one in variation-with-parent.json, which the next two tests join to this product.
        QCOMPARE(row->variations, (QList<qint64>{4121, 4122}));
        QCOMPARE(row->total_sales, u"142"_s);

        const auto product = Product::fromJson(wooFixtureObject("product-variable.json"), &error);
        QVERIFY2(product.has_value(), qPrintable(error));
        QCOMPARE(product->stock_quantity, std::nullopt);
        QCOMPARE(product->attributes->size(), 2);
        QCOMPARE(product->attributes->at(0).identity(), 2);
        QCOMPARE(product->attributes->at(0).name, u"Couleur"_s);
        // The choices are kept in the shop's order, as plain texts.
        QCOMPARE(product->attributes->at(0).options, QStringList({u"Noir"_s, u"Blanc"_s}));
        QCOMPARE(product->attributes->at(1).name, u"Poids"_s);
        QCOMPARE(product->attributes->at(1).options, QStringList({u"1 kg"_s}));
    }

    // First decodes a variation alone, then joins it to its parent and checks, field by field,
    // which of the two the row takes its value from.
    void variationFixtureAndItsRow()
    {
        // An older shop's variation: no name, type or parent of its own.
        QString error;
        const auto v = VariationDetails::fromJson(wooFixtureObject("variation.json"), &error);
        QVERIFY2(v.has_value(), qPrintable(error));
        QCOMPARE(v->id, 4121);
        QCOMPARE(v->name, std::nullopt);
        QCOMPARE(v->description, u"<p>Noir profond, finition satinée.</p>\n"_s);
        QCOMPARE(v->short_description, std::nullopt);
        QCOMPARE(v->permalink,
                 u"https://atelier-tavelin.example/produit/filament-petg-175/?attribute_pa_couleur=noir"_s);
        // With no parent id in the answer, the row can learn it from the parent record alone,
        // which is why the constructor needs both.
        QCOMPARE(v->parent_id, std::nullopt);
        QCOMPARE(v->type, std::nullopt);
        QCOMPARE(v->status, u"publish"_s);
        QCOMPARE(v->sku, u"PETG175-NOIR"_s);
        QCOMPARE(v->images, std::nullopt); // the answer has "image", not "images"
        QCOMPARE(v->stock_quantity, qint64(12));
        QCOMPARE(v->attributes->size(), 1);
        QCOMPARE(v->attributes->at(0).id, 2);
        QCOMPARE(v->attributes->at(0).name, u"Couleur"_s);
        QCOMPARE(v->attributes->at(0).option, u"Noir"_s);
        QCOMPARE(v->date_created, u"2024-09-18T14:05:02"_s);
        QCOMPARE(v->date_modified, u"2025-01-09T11:21:49"_s);
        QCOMPARE(v->price, u"27.90"_s);
        QCOMPARE(v->regularPrice, std::nullopt);
        QCOMPARE(v->on_sale, false);
        QCOMPARE(v->purchasable, true);
        QCOMPARE(v->total_sales, std::nullopt);
        QCOMPARE(v->tax_status, u"taxable"_s);
        QCOMPARE(v->manage_stock, true);
        QCOMPARE(v->weight, u"1.3"_s);

        // Not const, unlike the parent in newerShopVariationFixture, because the fields that the
        // answer does not give are set by hand before the join.
        auto parent = ProduitsWoo::fromJson(wooFixtureObject("product-variable.json"), &error);
        QVERIFY2(parent.has_value(), qPrintable(error));
        // Distinct values are given to all five fields, so that a mix-up between purchases and
        // sales accounts, or between the rate and its id, would show in the row.
        parent->famille = u"Filaments"_s;
        parent->tauxTVA = u"20.0"_s;
        parent->tauxTVAId = u"3"_s;
        parent->compteComptableAchats = u"607000"_s;
        parent->compteComptableVentes = u"707000"_s;
        // The variation supplies its id, link, SKU, stock, attributes and dates. The parent
        // supplies the texts, the accounting fields and, in this case, the images. The name, type
        // and parent id are worked out during the join.
        const ProduitsWoo row(*v, *parent);
        QCOMPARE(row.id, 4121);
        // The parent's name followed by the variation's options in brackets: "Filament PETG 1,75
        // mm" and Couleur = Noir give this text. See variationNames for the full rules.
        QCOMPARE(row.name, u"Filament PETG 1,75 mm [Couleur: \"Noir\"]"_s);
        // The parent's texts, the variation's own description left aside.
        QCOMPARE(row.description, parent->description);
        QCOMPARE(row.short_description, parent->short_description);
        QCOMPARE(row.permalink, v->permalink);
        // This is the parent record's own id, since the variation's parent_id is empty here.
        QCOMPARE(row.parent_id, qint64(4120));
        // Set by the join itself: the variation had no type, and the parent's is "variable".
        QCOMPARE(row.type, u"variation"_s);
        QCOMPARE(row.status, u"publish"_s);
        QCOMPARE(row.sku, u"PETG175-NOIR"_s);
        QCOMPARE(row.images->size(), 3); // the parent's
        QCOMPARE(row.images->at(0).id, 7730);
        QCOMPARE(row.stock_quantity, qint64(12));
        QCOMPARE(row.attributes->at(0).option, u"Noir"_s);
        QCOMPARE(row.date_created, u"2024-09-18T14:05:02"_s);
        QCOMPARE(row.date_modified, u"2025-01-09T11:21:49"_s);
        QCOMPARE(row.price, u"27.90"_s);
        QCOMPARE(row.purchasable, true);
        QCOMPARE(row.tax_status, u"taxable"_s);
        QCOMPARE(row.manage_stock, true);
        QCOMPARE(row.weight, u"1.3"_s);
        // The parent lists 4121 and 4122, but a variation's row must not inherit them, or it would
        // look like a product with variations of its own.
        QVERIFY(row.variations.isEmpty());
        // The accounting, family and tax rate fields come from the parent, so setting them once on
        // the product covers its variations.
        QCOMPARE(row.famille, u"Filaments"_s);
        QCOMPARE(row.tauxTVA, u"20.0"_s);
        QCOMPARE(row.tauxTVAId, u"3"_s);
        QCOMPARE(row.compteComptableAchats, u"607000"_s);
        QCOMPARE(row.compteComptableVentes, u"707000"_s);
        QCOMPARE(row.tax_class, u""_s);
        // The parent's count of 142 is not copied: it belongs to the whole product, and would be
        // counted again on each variation's row.
        QCOMPARE(row.total_sales, std::nullopt);
        // The parent id is 4120, not 0, so the label is the SKU and not the name built above.
        QCOMPARE(row.displayName(), u"PETG175-NOIR"_s);
    }

    // Checks that the extra keys are read when present, yet do not change how the row is named or
    // attached to its parent.
    void newerShopVariationFixture()
    {
        // A newer shop names the variation, its type and its parent.
        QString error;
        const auto v = VariationDetails::fromJson(wooFixtureObject("variation-with-parent.json"), &error);
        QVERIFY2(v.has_value(), qPrintable(error));
        QCOMPARE(v->id, 4122);
        QCOMPARE(v->name, u"Filament PETG 1,75 mm - Blanc"_s);
        QCOMPARE(v->type, u"variation"_s);
        QCOMPARE(v->parent_id, qint64(4120));
        // Present but empty, so it is an empty text, whereas a key that is absent gives
        // std::nullopt.
        QCOMPARE(v->description, u""_s);
        QCOMPARE(v->sku, u"PETG175-BLANC"_s);
        QCOMPARE(v->price, u"29.9"_s);
        QCOMPARE(v->on_sale, true);
        QCOMPARE(v->manage_stock, false);
        QCOMPARE(v->stock_quantity, std::nullopt);
        QCOMPARE(v->weight, u""_s);
        QCOMPARE(v->attributes->size(), 1);
        QCOMPARE(v->attributes->at(0).option, u"Blanc"_s);

        const auto parent = ProduitsWoo::fromJson(wooFixtureObject("product-variable.json"), &error);
        QVERIFY2(parent.has_value(), qPrintable(error));
        // The row is named from the parent, as for an older shop.
        const ProduitsWoo row(*v, *parent);
        // The variation's own name, "Filament PETG 1,75 mm - Blanc", is left aside, so rows look
        // alike whichever form of answer the shop sends.
        QCOMPARE(row.name, u"Filament PETG 1,75 mm [Couleur: \"Blanc\"]"_s);
        QCOMPARE(row.parent_id, qint64(4120));
        // The stock stays empty when the variation gives none; no 0 is put in its place.
        QCOMPARE(row.stock_quantity, std::nullopt);
    }

    // The public documentation's examples, decoded as well when present.
    void publicSimpleProduct()
    {
        // Must come before the first read of a public answer, as those files may be absent.
        SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        QString error;
        // The same file name exists in both sets of answers. Without the second argument the
        // fixture is the project's own product 4101; with Answers::Public it is product 794.
        const auto p = ProduitsWoo::fromJson(wooFixtureObject("product.json", Answers::Public), &error);
        QVERIFY2(p.has_value(), qPrintable(error));
        QCOMPARE(p->id, 794);
        QCOMPARE(p->name, u"Premium Quality"_s);
        QCOMPARE(p->description, productDescription);
        QCOMPARE(p->short_description, productShortDescription);
        QCOMPARE(p->permalink, u"https://example.com/product/premium-quality-19/"_s);
        QCOMPARE(p->parent_id, qint64(0));
        QCOMPARE(p->type, u"simple"_s);
        QCOMPARE(p->status, u"publish"_s);
        // This product has no SKU, which the shop sends as an empty text and the record keeps as
        // such.
        QCOMPARE(p->sku, u""_s);
        QVERIFY(p->images.has_value());
        QCOMPARE(p->images->size(), 2);
        QCOMPARE(p->images->at(0).id, 792);
        QCOMPARE(p->images->at(0).src, u"https://example.com/wp-content/uploads/2017/03/T_2_front-4.jpg"_s);
        QCOMPARE(p->images->at(1).id, 793);
        QCOMPARE(p->images->at(1).src, u"https://example.com/wp-content/uploads/2017/03/T_2_back-2.jpg"_s);
        QCOMPARE(p->stock_quantity, std::nullopt);
        QVERIFY(p->attributes.has_value());
        QVERIFY(p->attributes->isEmpty());
        QCOMPARE(p->date_created, u"2017-03-23T17:01:14"_s);
        QCOMPARE(p->date_modified, u"2017-03-23T17:01:14"_s);
        QCOMPARE(p->price, u"21.99"_s);
        // The shop names its own price and sale fields otherwise.
        QCOMPARE(p->regularPrice, std::nullopt);
        QCOMPARE(p->salePrice, std::nullopt);
        QCOMPARE(p->dateOnSaleFrom, std::nullopt);
        QCOMPARE(p->dateOnSaleTo, std::nullopt);
        QCOMPARE(p->on_sale, false);
        QCOMPARE(p->purchasable, true);
        QCOMPARE(p->tax_status, u"taxable"_s);
        QCOMPARE(p->manage_stock, false);
        QCOMPARE(p->weight, u""_s);
        QVERIFY(p->variations.isEmpty());
        QCOMPARE(p->compteComptableAchats, std::nullopt);
        QCOMPARE(p->compteComptableVentes, std::nullopt);
        QCOMPARE(p->famille, std::nullopt);
        QCOMPARE(p->tauxTVA, std::nullopt);
        QCOMPARE(p->tauxTVAId, std::nullopt);
        QCOMPARE(p->tax_class, u""_s);
        QCOMPARE(p->total_sales, u"0"_s);
        // parent_id 0 means no parent: labelled by its name.
        QCOMPARE(p->displayName(), u"Premium Quality"_s);
    }

    // The stricter decoder must also accept the documentation's simple product, with its empty SKU
    // and null stock.
    void publicSimpleProductAsStockProduct()
    {
        SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        QString error;
        const auto p = Product::fromJson(wooFixtureObject("product.json", Answers::Public), &error);
        QVERIFY2(p.has_value(), qPrintable(error));
        QCOMPARE(p->id, 794);
        QCOMPARE(p->name, u"Premium Quality"_s);
        QCOMPARE(p->description, productDescription);
        QCOMPARE(p->short_description, productShortDescription);
        QCOMPARE(p->permalink, u"https://example.com/product/premium-quality-19/"_s);
        QCOMPARE(p->parent_id, qint64(0));
        QCOMPARE(p->type, u"simple"_s);
        QCOMPARE(p->status, u"publish"_s);
        QCOMPARE(p->sku, u""_s);
        QCOMPARE(p->images->size(), 2);
        QCOMPARE(p->images->at(1).src, u"https://example.com/wp-content/uploads/2017/03/T_2_back-2.jpg"_s);
        QCOMPARE(p->stock_quantity, std::nullopt);
        QVERIFY(p->attributes.has_value() && p->attributes->isEmpty());
        QCOMPARE(p->identity(), 794);
    }

    // As variableProductFixture, but for a product that has no price yet and cannot be bought.
    void publicVariableProduct()
    {
        SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        QString error;
        const auto row = ProduitsWoo::fromJson(wooFixtureObject("product-variable.json", Answers::Public), &error);
        QVERIFY2(row.has_value(), qPrintable(error));
        QCOMPARE(row->id, 799);
        QCOMPARE(row->name, u"Ship Your Idea"_s);
        QCOMPARE(row->type, u"variable"_s);
        QCOMPARE(row->permalink, u"https://example.com/product/ship-your-idea-22/"_s);
        // The price key is required, yet an empty text satisfies it. A number or an absent key
        // does not, as rowReadingRules shows.
        QCOMPARE(row->price, u""_s);
        QCOMPARE(row->purchasable, false);
        QCOMPARE(row->date_created, u"2017-03-23T17:03:12"_s);
        QCOMPARE(row->images->size(), 4);
        QCOMPARE(row->images->at(3).id, 798);
        QCOMPARE(row->images->at(3).src, u"https://example.com/wp-content/uploads/2017/03/T_3_back-10.jpg"_s);
        // Product attributes carry "options", so a row's attribute has no option.
        QCOMPARE(row->attributes->size(), 2);
        QCOMPARE(row->attributes->at(0).id, 6);
        QCOMPARE(row->attributes->at(0).name, u"Color"_s);
        // An attribute whose "option" key is absent is still kept in the list, with its id and
        // name.
        QCOMPARE(row->attributes->at(0).option, std::nullopt);
        QCOMPARE(row->attributes->at(1).id, 0);
        QCOMPARE(row->attributes->at(1).name, u"Size"_s);
        QCOMPARE(row->total_sales, u"0"_s);

        const auto product = Product::fromJson(wooFixtureObject("product-variable.json", Answers::Public), &error);
        QVERIFY2(product.has_value(), qPrintable(error));
        QCOMPARE(product->attributes->size(), 2);
        QCOMPARE(product->attributes->at(0).identity(), 6);
        QCOMPARE(product->attributes->at(0).name, u"Color"_s);
        QCOMPARE(product->attributes->at(0).options, QStringList({u"Black"_s, u"Green"_s}));
        QCOMPARE(product->attributes->at(1).name, u"Size"_s);
        QCOMPARE(product->attributes->at(1).options, QStringList({u"S"_s, u"M"_s}));
    }

    // Joins two documentation examples that do not quite belong together: the variation's link has
    // ship-your-idea, the product's ship-your-idea-22. The join relies on the caller to pass the
    // right parent and simply uses the one it is given.
    void publicVariationAndItsRow()
    {
        SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        QString error;
        const auto v = VariationDetails::fromJson(wooFixtureObject("variation.json", Answers::Public), &error);
        QVERIFY2(v.has_value(), qPrintable(error));
        QCOMPARE(v->id, 732);
        QCOMPARE(v->name, std::nullopt);
        QCOMPARE(v->description, u""_s);
        QCOMPARE(v->short_description, std::nullopt);
        QCOMPARE(v->permalink, u"https://example.com/product/ship-your-idea/?attribute_pa_color=black"_s);
        QCOMPARE(v->parent_id, std::nullopt);
        QCOMPARE(v->type, std::nullopt);
        QCOMPARE(v->status, u"publish"_s);
        QCOMPARE(v->sku, u""_s);
        QCOMPARE(v->images, std::nullopt); // the answer has "image", not "images"
        QCOMPARE(v->stock_quantity, std::nullopt);
        QCOMPARE(v->attributes->size(), 1);
        QCOMPARE(v->attributes->at(0).id, 6);
        QCOMPARE(v->attributes->at(0).name, u"Color"_s);
        QCOMPARE(v->attributes->at(0).option, u"Black"_s);
        QCOMPARE(v->date_created, u"2017-03-23T00:36:38"_s);
        QCOMPARE(v->date_modified, u"2017-03-23T00:36:38"_s);
        QCOMPARE(v->price, u"9.00"_s);
        QCOMPARE(v->regularPrice, std::nullopt);
        QCOMPARE(v->on_sale, false);
        QCOMPARE(v->purchasable, true);
        QCOMPARE(v->total_sales, std::nullopt);
        QCOMPARE(v->tax_status, u"taxable"_s);
        QCOMPARE(v->manage_stock, false);
        QCOMPARE(v->weight, u""_s);

        auto parent = ProduitsWoo::fromJson(wooFixtureObject("product-variable.json", Answers::Public), &error);
        QVERIFY2(parent.has_value(), qPrintable(error));
        parent->famille = u"Billes"_s;
        parent->tauxTVA = u"20.0"_s;
        parent->tauxTVAId = u"3"_s;
        parent->compteComptableAchats = u"607000"_s;
        parent->compteComptableVentes = u"707000"_s;
        const ProduitsWoo row(*v, *parent);
        QCOMPARE(row.id, 732);
        QCOMPARE(row.name, u"Ship Your Idea [Color: \"Black\"]"_s);
        QCOMPARE(row.description, parent->description);
        QCOMPARE(row.short_description, parent->short_description);
        QCOMPARE(row.permalink, v->permalink);
        // 799 is the id of the record passed as parent; the variation itself names none.
        QCOMPARE(row.parent_id, qint64(799));
        QCOMPARE(row.type, u"variation"_s);
        QCOMPARE(row.status, u"publish"_s);
        QCOMPARE(row.sku, u""_s);
        QCOMPARE(row.images->size(), 4); // the parent's
        QCOMPARE(row.images->at(0).id, 795);
        QCOMPARE(row.stock_quantity, std::nullopt);
        QCOMPARE(row.attributes->at(0).option, u"Black"_s);
        QCOMPARE(row.date_created, u"2017-03-23T00:36:38"_s);
        QCOMPARE(row.date_modified, u"2017-03-23T00:36:38"_s);
        // The parent's price is empty and it is not purchasable, so this pair of values can only
        // come from the variation.
        QCOMPARE(row.price, u"9.00"_s);
        QCOMPARE(row.purchasable, true);
        QCOMPARE(row.tax_status, u"taxable"_s);
        QCOMPARE(row.manage_stock, false);
        QCOMPARE(row.weight, u""_s);
        QVERIFY(row.variations.isEmpty());
        QCOMPARE(row.famille, u"Billes"_s);
        QCOMPARE(row.tauxTVA, u"20.0"_s);
        QCOMPARE(row.tauxTVAId, u"3"_s);
        QCOMPARE(row.compteComptableAchats, u"607000"_s);
        QCOMPARE(row.compteComptableVentes, u"707000"_s);
        QCOMPARE(row.tax_class, u""_s);
        // The parent has "0" here, and even that is not inherited.
        QCOMPARE(row.total_sales, std::nullopt);
        // An empty SKU still counts as a SKU, so the label is empty and does not become "SKU non
        // disponible".
        QCOMPARE(row.displayName(), u""_s);
    }

    // Covers the choice between the variation's images and the parent's: the parent's list is used
    // when the variation's is absent, not when it is merely empty.
    void variationRowImages()
    {
        ProduitsWoo parent;
        parent.id = 10;
        parent.images = QList<ProductImage>{{1, u"https://example.com/p.jpg"_s}};
        VariationDetails v{}; // zeroed first: otherwise GCC 12 sees the empty optionals as maybe-uninitialized
        v.id = 11;
        // A list that is present with nothing in it says that the variation has no images, so the
        // parent's one image must not show through.
        v.images = QList<ProductImage>{};
        QVERIFY(ProduitsWoo(v, parent).images.has_value());
        QVERIFY(ProduitsWoo(v, parent).images->isEmpty());
        // Now the list is absent, and the row falls back to the parent's single image.
        v.images.reset();
        QCOMPARE(ProduitsWoo(v, parent).images->size(), 1);
        // A parent without a name gives the fixed text "Sans nom" to the row.
        parent.name.reset();
        QCOMPARE(ProduitsWoo(v, parent).name, u"Sans nom"_s);
    }

    // Changes to the simple product fixture, read as a row.
    void rowReadingRules_data()
    {
        // Each data row changes one key of a readable product. failingKey is the path that the
        // error must name, or empty when the product must still be decoded.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");   // Undefined removes the key
        QTest::addColumn<QString>("failingKey"); // empty: readable
        // Absent and null both read as no variations, so older or shorter answers still pass.
        QTest::newRow("variations missing") << u"variations"_s << QJsonValue(QJsonValue::Undefined) << QString();
        QTest::newRow("variations null") << u"variations"_s << QJsonValue(QJsonValue::Null) << QString();
        // Any other type is refused. Dropping the list silently would make a variable product look
        // as if it had no variations.
        QTest::newRow("variations text") << u"variations"_s << QJsonValue(u"1,2"_s) << u"variations"_s;
        // The error names the element at fault, counted from 0: in [1, "2"] the first entry is
        // good and the second is not, hence variations[1].
        QTest::newRow("variations with a text")
            << u"variations"_s << QJsonValue(QJsonArray{1, u"2"_s}) << u"variations[1]"_s;
        // Ids must be whole numbers; 1.5 is refused and not rounded.
        QTest::newRow("variations with a fraction")
            << u"variations"_s << QJsonValue(QJsonArray{1.5}) << u"variations[0]"_s;
        // This row and the next four hold a wrong type in an optional field. The product is still
        // read, and rowLenientFieldsGiveNothing checks what some of these fields become.
        QTest::newRow("weight number") << u"weight"_s << QJsonValue(2.5) << QString();
        QTest::newRow("stock text") << u"stock_quantity"_s << QJsonValue(u"4"_s) << QString();
        QTest::newRow("name number") << u"name"_s << QJsonValue(12) << QString();
        QTest::newRow("parent_id text") << u"parent_id"_s << QJsonValue(u"0"_s) << QString();
        QTest::newRow("images object") << u"images"_s << QJsonValue(QJsonObject{}) << QString();
        QTest::newRow("tax_status missing") << u"tax_status"_s << QJsonValue(QJsonValue::Undefined) << u"tax_status"_s;
        // WooCommerce can send "parent" here for a variation. A product's row requires a true
        // boolean and fails, while VariationDetails reads the same text as false.
        QTest::newRow("manage_stock text") << u"manage_stock"_s << QJsonValue(u"parent"_s) << u"manage_stock"_s;
        QTest::newRow("id missing") << u"id"_s << QJsonValue(QJsonValue::Undefined) << u"id"_s;
        QTest::newRow("id null") << u"id"_s << QJsonValue(QJsonValue::Null) << u"id"_s;
        // The id is not converted from text, although a parent_id sent as text does not stop the
        // decoding.
        QTest::newRow("id text") << u"id"_s << QJsonValue(u"4101"_s) << u"id"_s;
        QTest::newRow("permalink missing") << u"permalink"_s << QJsonValue(QJsonValue::Undefined) << u"permalink"_s;
        // The price is kept as the shop's own text, so a number is refused; converting it could
        // change the decimals written.
        QTest::newRow("price number") << u"price"_s << QJsonValue(21.99) << u"price"_s;
        QTest::newRow("on_sale null") << u"on_sale"_s << QJsonValue(QJsonValue::Null) << u"on_sale"_s;
        QTest::newRow("purchasable text") << u"purchasable"_s << QJsonValue(u"yes"_s) << u"purchasable"_s;
        // Keys that the record does not know are ignored, so a shop that adds new ones can still
        // be read.
        QTest::newRow("unknown key") << u"brand_new_key"_s << QJsonValue(QJsonArray{1, 2}) << QString();
    }
    void rowReadingRules()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, failingKey);
        // An Undefined value takes the key out of the object, whereas Null leaves it there with a
        // null value.
        const QJsonObject object = withKey(wooFixtureObject("product.json"), key, value);
        QString error;
        const auto row = ProduitsWoo::fromJson(object, &error);
        if (failingKey.isEmpty()) {
            QVERIFY2(row.has_value(), qPrintable(error));
            QCOMPARE(row->id, 4101);
        } else {
            QVERIFY(!row.has_value());
            // The closing quote is part of the prefix, so the error must name exactly this key and
            // not a longer one that starts the same way. Only the start is compared, leaving the
            // rest of the message free to change.
            QVERIFY2(error.startsWith(u"clé \""_s + failingKey + u"\""_s), qPrintable(error));
        }
    }

    // Complements rowReadingRules, which checks that such products are accepted: here the values
    // must end up empty and not be converted.
    void rowLenientFieldsGiveNothing()
    {
        QJsonObject object = wooFixtureObject("product.json");
        // 2.5 does not become the text "2.5", nor does "4" below become the number 4.
        object.insert(u"weight"_s, 2.5);
        object.insert(u"stock_quantity"_s, u"4"_s);
        object.insert(u"variations"_s, QJsonValue::Null);
        object.insert(u"parent_id"_s, QJsonValue::Null);
        // The error argument may be left out when the caller does not need the reason.
        const auto row = ProduitsWoo::fromJson(object);
        QVERIFY(row.has_value());
        QCOMPARE(row->weight, std::nullopt);
        QCOMPARE(row->stock_quantity, std::nullopt);
        QVERIFY(row->variations.isEmpty());
        // A null parent_id acts as no parent, so the label is the product's name.
        QCOMPARE(row->displayName(), u"Filament PLA 1,75 mm – Noir de jais"_s);
        // insert replaces the null set above; the same object then gives the two ids in their
        // order.
        object.insert(u"variations"_s, QJsonArray{733, 734});
        QCOMPARE(ProduitsWoo::fromJson(object)->variations, QList<qint64>({733, 734}));
    }

    // Three required or strict keys are spoilt at once, and the error must name price. The order
    // is the decoder's own: by alphabet manage_stock would have come first. Moving the reads about
    // in fromJson would change the message users see.
    void requiredKeysTriedInOrder()
    {
        QJsonObject object = wooFixtureObject("product.json");
        object.remove(u"manage_stock"_s);
        object.insert(u"variations"_s, u"x"_s);
        object.remove(u"price"_s);
        QString error;
        QVERIFY(!ProduitsWoo::fromJson(object, &error));
        QVERIFY2(error.startsWith(u"clé \"price\""_s), qPrintable(error));
    }

    // Rules for the sales count: a whole number becomes its digits, a text is kept whatever it
    // says, and anything else gives an empty optional without failing the record.
    void totalSales_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("number") << QJsonValue(12) << std::optional<QString>(u"12"_s);
        QTest::newRow("text") << QJsonValue(u"12"_s) << std::optional<QString>(u"12"_s);
        QTest::newRow("other text") << QJsonValue(u"beaucoup"_s) << std::optional<QString>(u"beaucoup"_s);
        // 12.5 is neither rounded to "12" nor written out as "12.5".
        QTest::newRow("fraction") << QJsonValue(12.5) << std::optional<QString>();
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << std::optional<QString>();
        QTest::newRow("boolean") << QJsonValue(true) << std::optional<QString>();
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << std::optional<QString>();
    }
    void totalSales()
    {
        QFETCH(QJsonValue, value);
        QFETCH(std::optional<QString>, expected);
        // The same value is put into a product and into a variation, so the two decoders must keep
        // the same rule.
        const auto row = ProduitsWoo::fromJson(withKey(wooFixtureObject("product.json"), u"total_sales"_s, value));
        QVERIFY(row.has_value());
        QCOMPARE(row->total_sales, expected);
        const auto variation =
            VariationDetails::fromJson(withKey(wooFixtureObject("variation.json"), u"total_sales"_s, value));
        QVERIFY(variation.has_value());
        QCOMPARE(variation->total_sales, expected);
    }

    // 2^53 is 9007199254740992, and the next whole number cannot be held in a double. An id that
    // passed through a double would come out one lower, so this checks that ids are read as 64-bit
    // integers all the way.
    void idPast2To53()
    {
        QByteArray body = wooFixtureBytes("product.json");
        // replace does nothing when the text is not found. This check makes a fixture with other
        // spacing or another id fail here, where the cause is plain.
        QVERIFY(body.contains("\"id\": 4101,"));
        body.replace("\"id\": 4101,", "\"id\": 9007199254740993,");
        // The changed text is parsed again, because the parser is part of what is being tested.
        const auto row = ProduitsWoo::fromJson(objectFromText(body));
        QVERIFY(row.has_value());
        QCOMPARE(row->id, 9007199254740993LL);
        QCOMPARE(Product::fromJson(objectFromText(body))->id, 9007199254740993LL);
    }

    // The same defect has two outcomes: the row gives up its images and goes on, while the stock
    // product is refused.
    void imageWithoutSource()
    {
        QJsonObject object = wooFixtureObject("product.json");
        // toArray and toObject return copies, so a change must be written back outwards: the image
        // into the array, then the array into the product.
        QJsonArray images = object.value(u"images"_s).toArray();
        QJsonObject first = images.at(0).toObject();
        first.remove(u"src"_s);
        images.replace(0, first);
        object.insert(u"images"_s, images);
        const auto row = ProduitsWoo::fromJson(object);
        QVERIFY(row.has_value());
        // One unreadable image empties the whole list, even though the second image is intact.
        QCOMPARE(row->images, std::nullopt);
        QString error;
        QVERIFY(!Product::fromJson(object, &error).has_value());
        // The path gives the list, the position and the key inside the image.
        QVERIFY2(error.startsWith(u"clé \"images[0].src\""_s), qPrintable(error));
    }

    // For Product, optional means that a key may be null or absent. A value of the wrong type
    // fails, where ProduitsWoo would leave the field empty.
    void stockProductOptionalKeysAreStrict_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("readable");
        QTest::newRow("name null") << u"name"_s << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("name missing") << u"name"_s << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("name number") << u"name"_s << QJsonValue(3) << false;
        QTest::newRow("stock text") << u"stock_quantity"_s << QJsonValue(u"4"_s) << false;
        // The strictness reaches inside nested lists: a single number among the options refuses
        // the product.
        QTest::newRow("attributes with a number option")
            << u"attributes"_s
            << QJsonValue(
                   QJsonArray{QJsonObject{{u"id"_s, 1}, {u"name"_s, u"Couleur"_s}, {u"options"_s, QJsonArray{1}}}})
            << false;
        QTest::newRow("permalink missing") << u"permalink"_s << QJsonValue(QJsonValue::Undefined) << false;
        // Product has no use for the price, so even a type that a row would refuse goes unnoticed.
        QTest::newRow("price number is not read") << u"price"_s << QJsonValue(3) << true;
    }
    void stockProductOptionalKeysAreStrict()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, readable);
        QString error;
        const auto p = Product::fromJson(withKey(wooFixtureObject("product.json"), key, value), &error);
        QCOMPARE(p.has_value(), readable);
        // No closing quote in this prefix, unlike in rowReadingRules, so that an error naming a
        // deeper path under attributes also matches.
        if (!readable)
            QVERIFY2(error.startsWith(u"clé \""_s + key), qPrintable(error));
    }

    // A variation requires less than a product's row: tax_status and manage_stock may be absent or
    // unreadable here, but both dates and the price must be there.
    void variationReadingRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("failingKey");
        QTest::newRow("tax_status missing") << u"tax_status"_s << QJsonValue(QJsonValue::Undefined) << QString();
        QTest::newRow("manage_stock text") << u"manage_stock"_s << QJsonValue(u"parent"_s) << QString();
        QTest::newRow("date_created missing")
            << u"date_created"_s << QJsonValue(QJsonValue::Undefined) << u"date_created"_s;
        QTest::newRow("date_modified null") << u"date_modified"_s << QJsonValue(QJsonValue::Null) << u"date_modified"_s;
        QTest::newRow("price missing") << u"price"_s << QJsonValue(QJsonValue::Undefined) << u"price"_s;
        // An option of the wrong type does not fail the variation; its whole attribute list
        // becomes absent, as checked below.
        QTest::newRow("attributes with an option number")
            << u"attributes"_s
            << QJsonValue(QJsonArray{QJsonObject{{u"id"_s, 6}, {u"name"_s, u"Color"_s}, {u"option"_s, 4}}})
            << QString();
    }
    void variationReadingRules()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, failingKey);
        QString error;
        const auto v = VariationDetails::fromJson(withKey(wooFixtureObject("variation.json"), key, value), &error);
        if (failingKey.isEmpty()) {
            QVERIFY2(v.has_value(), qPrintable(error));
            // This also holds for the row that removes tax_status, so "taxable" is then the
            // default and not a value from the answer.
            QCOMPARE(v->tax_status, u"taxable"_s);
            // The variation manages its stock; a flag it cannot read is false.
            QCOMPARE(v->manage_stock, key != u"manage_stock"_s);
            if (key == u"attributes"_s)
                QCOMPARE(v->attributes, std::nullopt);
        } else {
            QVERIFY(!v.has_value());
            QVERIFY2(error.startsWith(u"clé \""_s + failingKey + u"\""_s), qPrintable(error));
        }
    }

    // Covers how a variation's name is built: attributes with an option, sorted by
    // preferredAttributeOrder, are put in brackets after the parent's name.
    void variationNames_data()
    {
        // Both inputs are optionals, because an absent list or name must be told apart from an
        // empty one.
        QTest::addColumn<std::optional<QList<Attribute>>>("attributes");
        QTest::addColumn<std::optional<QString>>("parentName");
        QTest::addColumn<QString>("expected");
        const std::optional<QString> tshirt = u"T-shirt"_s;
        // Poids has no option and drops out. Couleur is first in the preferred order and moves
        // ahead of Taille, which is not in it.
        QTest::newRow("preferred first, unlisted kept in order, no option left out")
            << std::optional<QList<Attribute>>(QList<Attribute>{attribute(1, u"Taille"_s, u"M"_s),
                                                                attribute(2, u"Poids"_s, std::nullopt),
                                                                attribute(3, u"Couleur"_s, u"Rouge"_s)})
            << tshirt << u"T-shirt [Couleur: \"Rouge\", Taille: \"M\"]"_s;
        // The four preferred names come first in their fixed order. Marque and Autre are not
        // listed and stay as given; sorting them by alphabet would put Autre first.
        QTest::newRow("preferred order")
            << std::optional<QList<Attribute>>(
                   QList<Attribute>{attribute(1, u"Longueur"_s, u"2 m"_s), attribute(2, u"Marque"_s, u"X"_s),
                                    attribute(3, u"Poids"_s, u"5 g"_s), attribute(4, u"Diamètre"_s, u"16 mm"_s),
                                    attribute(5, u"Couleur"_s, u"Bleu"_s), attribute(6, u"Autre"_s, u"Y"_s)})
            << tshirt
            << u"T-shirt [Couleur: \"Bleu\", Diamètre: \"16 mm\", Poids: \"5 g\", Longueur: \"2 m\", Marque: \"X\", Autre: \"Y\"]"_s;
        // Names are matched with regard to case, so couleur earns no rank: Poids leads, then
        // Taille and couleur keep their order.
        QTest::newRow("lower-case name ranks with the unlisted")
            << std::optional<QList<Attribute>>(QList<Attribute>{attribute(1, u"Taille"_s, u"M"_s),
                                                                attribute(2, u"couleur"_s, u"Rouge"_s),
                                                                attribute(3, u"Poids"_s, u"5 g"_s)})
            << tshirt << u"T-shirt [Poids: \"5 g\", Taille: \"M\", couleur: \"Rouge\"]"_s;
        QTest::newRow("decomposed accent is the same name")
            << std::optional<QList<Attribute>>(
                   QList<Attribute>{attribute(1, u"Taille"_s, u"M"_s), attribute(2, u"Diame\u0300tre"_s, u"8"_s)})
            << tshirt << u"T-shirt [Diame\u0300tre: \"8\", Taille: \"M\"]"_s;
        // An empty option is still an option and is shown as an empty pair of quotes.
        QTest::newRow("empty option kept")
            << std::optional<QList<Attribute>>(QList<Attribute>{attribute(1, u"Couleur"_s, u""_s)}) << tshirt
            << u"T-shirt [Couleur: \"\"]"_s;
        // When nothing remains to list, the brackets are left out as well.
        QTest::newRow("no option at all")
            << std::optional<QList<Attribute>>(QList<Attribute>{attribute(1, u"Couleur"_s, std::nullopt)}) << tshirt
            << u"T-shirt"_s;
        QTest::newRow("empty list") << std::optional<QList<Attribute>>(QList<Attribute>{}) << tshirt << u"T-shirt"_s;
        QTest::newRow("absent list") << std::optional<QList<Attribute>>() << tshirt << u"T-shirt"_s;
        // Without a parent name the options are dropped too, and the fixed text stands alone.
        QTest::newRow("absent parent name")
            << std::optional<QList<Attribute>>(QList<Attribute>{attribute(1, u"Couleur"_s, u"Rouge"_s)})
            << std::optional<QString>() << u"Sans nom"_s;
        // An empty parent name counts as a name, so the result starts with the space that comes
        // before the bracket.
        QTest::newRow("empty parent name")
            << std::optional<QList<Attribute>>(QList<Attribute>{attribute(1, u"Couleur"_s, u"Rouge"_s)})
            << std::optional<QString>(u""_s) << u" [Couleur: \"Rouge\"]"_s;
    }
    void variationNames()
    {
        QFETCH(std::optional<QList<Attribute>>, attributes);
        QFETCH(std::optional<QString>, parentName);
        QFETCH(QString, expected);
        QCOMPARE(variationWith(attributes).nameWithAttributes(parentName), expected);
    }

    // Tests the comparison behind the names directly. Its arguments pair an attribute's name with
    // its quoted option, and the ranking goes by the name.
    void attributeOrder()
    {
        QCOMPARE(preferredAttributeOrder(), QStringList({u"Couleur"_s, u"Diamètre"_s, u"Poids"_s, u"Longueur"_s}));
        const QStringList &order = preferredAttributeOrder();
        // Couleur is at position 0 and Poids at position 2, so the first sorts before the second
        // and not the reverse.
        QVERIFY(attributeOrderLess({u"Couleur"_s, u"\"a\""_s}, {u"Poids"_s, u"\"b\""_s}, order));
        QVERIFY(!attributeOrderLess({u"Poids"_s, u"\"a\""_s}, {u"Couleur"_s, u"\"b\""_s}, order));
        // A listed name, even the last one, comes before any unlisted name.
        QVERIFY(attributeOrderLess({u"Longueur"_s, u"\"a\""_s}, {u"Zèbre"_s, u"\"b\""_s}, order));
        // Two unlisted names are equal in both directions, whatever their letters. Keeping them in
        // the order given, as variationNames expects, therefore depends on a stable sort.
        QVERIFY(!attributeOrderLess({u"A"_s, u"\"a\""_s}, {u"B"_s, u"\"b\""_s}, order));
        QVERIFY(!attributeOrderLess({u"B"_s, u"\"a\""_s}, {u"A"_s, u"\"b\""_s}, order));
        // Another order list is honoured.
        QVERIFY(attributeOrderLess({u"Taille"_s, u"\"a\""_s}, {u"Couleur"_s, u"\"b\""_s}, {u"Taille"_s}));
    }

    // Covers the label of a row: a parent id other than 0 selects the SKU, and otherwise the name
    // is used. Each case has its own fallback text.
    void displayNames_data()
    {
        QTest::addColumn<std::optional<qint64>>("parentId");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<std::optional<QString>>("sku");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no parent, name") << std::optional<qint64>() << std::optional<QString>(u"Bille"_s)
                                         << std::optional<QString>(u"B1"_s) << u"Bille"_s;
        // The SKU "B1" is available but is not used in place of the name.
        QTest::newRow("no parent, no name") << std::optional<qint64>() << std::optional<QString>()
                                            << std::optional<QString>(u"B1"_s) << u"Nom non disponible"_s;
        QTest::newRow("parent 0 is no parent, name") << std::optional<qint64>(0) << std::optional<QString>(u"Bille"_s)
                                                     << std::optional<QString>(u"B1"_s) << u"Bille"_s;
        QTest::newRow("parent 0 is no parent, no name") << std::optional<qint64>(0) << std::optional<QString>()
                                                        << std::optional<QString>(u"B1"_s) << u"Nom non disponible"_s;
        // The name is set as well, yet a variation goes by its SKU.
        QTest::newRow("variation, sku") << std::optional<qint64>(799) << std::optional<QString>(u"Bille"_s)
                                        << std::optional<QString>(u"B2"_s) << u"B2"_s;
        QTest::newRow("variation, no sku") << std::optional<qint64>(799) << std::optional<QString>(u"Bille"_s)
                                           << std::optional<QString>() << u"SKU non disponible"_s;
        // Only an absent SKU gives the fallback text; an empty one is returned as it is.
        QTest::newRow("variation, empty sku") << std::optional<qint64>(799) << std::optional<QString>(u"Bille"_s)
                                              << std::optional<QString>(u""_s) << u""_s;
    }
    void displayNames()
    {
        QFETCH(std::optional<qint64>, parentId);
        QFETCH(std::optional<QString>, name);
        QFETCH(std::optional<QString>, sku);
        QFETCH(QString, expected);
        // Built by hand with just the three fields that the label depends on, so no fixture is
        // needed.
        ProduitsWoo p;
        p.parent_id = parentId;
        p.name = name;
        p.sku = sku;
        QCOMPARE(p.displayName(), expected);
    }

    // Runs the list decoding over the project's own answers and, when they are there, over the
    // public ones. variationId is the id expected from that set's variation.json.
    void productListBodies_data()
    {
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<qint64>("variationId");
        QTest::newRow("own answers") << Answers::Own << qint64(4121);
        if (woofixtures::havePublicExamples())
            QTest::newRow("public examples") << Answers::Public << qint64(732);
    }
    void productListBodies()
    {
        QFETCH(Answers, answers);
        QFETCH(qint64, variationId);
        if (answers == Answers::Public)
            SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        // The shop answers a list request with a JSON array, which is imitated by joining two
        // single answers between brackets.
        const QByteArray list = "[" + wooFixtureBytes("product.json", answers) + ","
            + wooFixtureBytes("product-variable.json", answers) + "]";
        QString error;
        // Turns the raw body into a list of records, keeping the order: the simple product is at 0
        // and the variable one at 1.
        const auto rows = json::decodeArrayBody<ProduitsWoo>(list, &error);
        QVERIFY2(rows.has_value(), qPrintable(error));
        QCOMPARE(rows->size(), 2);
        QCOMPARE(rows->at(1).type, u"variable"_s);
        // The same template serves variations, here with a list of one.
        const auto variations =
            json::decodeArrayBody<VariationDetails>("[" + wooFixtureBytes("variation.json", answers) + "]", &error);
        QVERIFY2(variations.has_value(), qPrintable(error));
        QCOMPARE(variations->at(0).id, variationId);
    }
};

WOO_FIXTURES_TEST_MAIN(TestProductRecords)
#include "tst_product_records.moc"
