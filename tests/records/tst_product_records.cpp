#include "records/product.h"
#include "record_fixtures.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString productDescription = u"<p>Pellentesque habitant morbi tristique senectus et netus et malesuada fames ac turpis egestas. Vestibulum tortor quam, feugiat vitae, ultricies eget, tempor sit amet, ante. Donec eu libero sit amet quam egestas semper. Aenean ultricies mi vitae est. Mauris placerat eleifend leo.</p>\n"_s;
const QString productShortDescription = u"<p>Pellentesque habitant morbi tristique senectus et netus et malesuada fames ac turpis egestas.</p>\n"_s;

Attribute attribute(qint64 id, const QString &name, const std::optional<QString> &option)
{
    return Attribute{id, name, option};
}

VariationDetails variationWith(const std::optional<QList<Attribute>> &attributes)
{
    VariationDetails v;
    v.id = 1;
    v.attributes = attributes;
    return v;
}
} // namespace

class TestProductRecords : public QObject {
    Q_OBJECT

private slots:
    void simpleProductFixture()
    {
        QString error;
        const auto p = ProduitsWoo::fromJson(wooFixtureObject("product.json"), &error);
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
        // parent_id 0 is present: labelled by SKU.
        QCOMPARE(p->displayName(), u""_s);
    }

    void simpleProductFixtureAsStockProduct()
    {
        QString error;
        const auto p = Product::fromJson(wooFixtureObject("product.json"), &error);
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

    void variableProductFixture()
    {
        QString error;
        const auto row = ProduitsWoo::fromJson(wooFixtureObject("product-variable.json"), &error);
        QVERIFY2(row.has_value(), qPrintable(error));
        QCOMPARE(row->id, 799);
        QCOMPARE(row->name, u"Ship Your Idea"_s);
        QCOMPARE(row->type, u"variable"_s);
        QCOMPARE(row->permalink, u"https://example.com/product/ship-your-idea-22/"_s);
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
        QCOMPARE(row->attributes->at(0).option, std::nullopt);
        QCOMPARE(row->attributes->at(1).id, 0);
        QCOMPARE(row->attributes->at(1).name, u"Size"_s);
        QCOMPARE(row->total_sales, u"0"_s);

        const auto product = Product::fromJson(wooFixtureObject("product-variable.json"), &error);
        QVERIFY2(product.has_value(), qPrintable(error));
        QCOMPARE(product->attributes->size(), 2);
        QCOMPARE(product->attributes->at(0).identity(), 6);
        QCOMPARE(product->attributes->at(0).name, u"Color"_s);
        QCOMPARE(product->attributes->at(0).options, QStringList({u"Black"_s, u"Green"_s}));
        QCOMPARE(product->attributes->at(1).name, u"Size"_s);
        QCOMPARE(product->attributes->at(1).options, QStringList({u"S"_s, u"M"_s}));
    }

    void variationFixtureAndItsRow()
    {
        QString error;
        const auto v = VariationDetails::fromJson(wooFixtureObject("variation.json"), &error);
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

        auto parent = ProduitsWoo::fromJson(wooFixtureObject("product-variable.json"), &error);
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
        QCOMPARE(row.total_sales, std::nullopt);
        QCOMPARE(row.displayName(), u""_s);
    }

    void variationRowImages()
    {
        ProduitsWoo parent;
        parent.id = 10;
        parent.images = QList<ProductImage>{{1, u"https://example.com/p.jpg"_s}};
        VariationDetails v{}; // zeroed first: otherwise GCC 12 sees the empty optionals as maybe-uninitialized
        v.id = 11;
        v.images = QList<ProductImage>{};
        QVERIFY(ProduitsWoo(v, parent).images.has_value());
        QVERIFY(ProduitsWoo(v, parent).images->isEmpty());
        v.images.reset();
        QCOMPARE(ProduitsWoo(v, parent).images->size(), 1);
        parent.name.reset();
        QCOMPARE(ProduitsWoo(v, parent).name, u"Sans nom"_s);
    }

    // Changes to the simple product fixture, read as a row.
    void rowReadingRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined removes the key
        QTest::addColumn<QString>("failingKey"); // empty: readable
        QTest::newRow("variations missing") << u"variations"_s << QJsonValue(QJsonValue::Undefined) << QString();
        QTest::newRow("variations null") << u"variations"_s << QJsonValue(QJsonValue::Null) << QString();
        QTest::newRow("variations text") << u"variations"_s << QJsonValue(u"1,2"_s) << u"variations"_s;
        QTest::newRow("variations with a text") << u"variations"_s << QJsonValue(QJsonArray{1, u"2"_s})
                                                << u"variations[1]"_s;
        QTest::newRow("variations with a fraction") << u"variations"_s << QJsonValue(QJsonArray{1.5})
                                                    << u"variations[0]"_s;
        QTest::newRow("weight number") << u"weight"_s << QJsonValue(2.5) << QString();
        QTest::newRow("stock text") << u"stock_quantity"_s << QJsonValue(u"4"_s) << QString();
        QTest::newRow("name number") << u"name"_s << QJsonValue(12) << QString();
        QTest::newRow("parent_id text") << u"parent_id"_s << QJsonValue(u"0"_s) << QString();
        QTest::newRow("images object") << u"images"_s << QJsonValue(QJsonObject{}) << QString();
        QTest::newRow("tax_status missing") << u"tax_status"_s << QJsonValue(QJsonValue::Undefined)
                                            << u"tax_status"_s;
        QTest::newRow("manage_stock text") << u"manage_stock"_s << QJsonValue(u"parent"_s) << u"manage_stock"_s;
        QTest::newRow("id missing") << u"id"_s << QJsonValue(QJsonValue::Undefined) << u"id"_s;
        QTest::newRow("id null") << u"id"_s << QJsonValue(QJsonValue::Null) << u"id"_s;
        QTest::newRow("id text") << u"id"_s << QJsonValue(u"794"_s) << u"id"_s;
        QTest::newRow("permalink missing") << u"permalink"_s << QJsonValue(QJsonValue::Undefined) << u"permalink"_s;
        QTest::newRow("price number") << u"price"_s << QJsonValue(21.99) << u"price"_s;
        QTest::newRow("on_sale null") << u"on_sale"_s << QJsonValue(QJsonValue::Null) << u"on_sale"_s;
        QTest::newRow("purchasable text") << u"purchasable"_s << QJsonValue(u"yes"_s) << u"purchasable"_s;
        QTest::newRow("unknown key") << u"brand_new_key"_s << QJsonValue(QJsonArray{1, 2}) << QString();
    }
    void rowReadingRules()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, failingKey);
        const QJsonObject object = withKey(wooFixtureObject("product.json"), key, value);
        QString error;
        const auto row = ProduitsWoo::fromJson(object, &error);
        if (failingKey.isEmpty()) {
            QVERIFY2(row.has_value(), qPrintable(error));
            QCOMPARE(row->id, 794);
        } else {
            QVERIFY(!row.has_value());
            QVERIFY2(error.startsWith(u"clé \""_s + failingKey + u"\""_s), qPrintable(error));
        }
    }

    void rowLenientFieldsGiveNothing()
    {
        QJsonObject object = wooFixtureObject("product.json");
        object.insert(u"weight"_s, 2.5);
        object.insert(u"stock_quantity"_s, u"4"_s);
        object.insert(u"variations"_s, QJsonValue::Null);
        object.insert(u"parent_id"_s, QJsonValue::Null);
        const auto row = ProduitsWoo::fromJson(object);
        QVERIFY(row.has_value());
        QCOMPARE(row->weight, std::nullopt);
        QCOMPARE(row->stock_quantity, std::nullopt);
        QVERIFY(row->variations.isEmpty());
        QCOMPARE(row->displayName(), u"Premium Quality"_s);
        object.insert(u"variations"_s, QJsonArray{733, 734});
        QCOMPARE(ProduitsWoo::fromJson(object)->variations, QList<qint64>({733, 734}));
    }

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

    void totalSales_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("number") << QJsonValue(12) << std::optional<QString>(u"12"_s);
        QTest::newRow("text") << QJsonValue(u"12"_s) << std::optional<QString>(u"12"_s);
        QTest::newRow("other text") << QJsonValue(u"beaucoup"_s) << std::optional<QString>(u"beaucoup"_s);
        QTest::newRow("fraction") << QJsonValue(12.5) << std::optional<QString>();
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << std::optional<QString>();
        QTest::newRow("boolean") << QJsonValue(true) << std::optional<QString>();
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << std::optional<QString>();
    }
    void totalSales()
    {
        QFETCH(QJsonValue, value);
        QFETCH(std::optional<QString>, expected);
        const auto row = ProduitsWoo::fromJson(withKey(wooFixtureObject("product.json"), u"total_sales"_s, value));
        QVERIFY(row.has_value());
        QCOMPARE(row->total_sales, expected);
        const auto variation
            = VariationDetails::fromJson(withKey(wooFixtureObject("variation.json"), u"total_sales"_s, value));
        QVERIFY(variation.has_value());
        QCOMPARE(variation->total_sales, expected);
    }

    void idPast2To53()
    {
        QByteArray body = wooFixtureBytes("product.json");
        body.replace("\"id\": 794,", "\"id\": 9007199254740993,");
        const auto row = ProduitsWoo::fromJson(objectFromText(body));
        QVERIFY(row.has_value());
        QCOMPARE(row->id, 9007199254740993LL);
        QCOMPARE(Product::fromJson(objectFromText(body))->id, 9007199254740993LL);
    }

    void imageWithoutSource()
    {
        QJsonObject object = wooFixtureObject("product.json");
        QJsonArray images = object.value(u"images"_s).toArray();
        QJsonObject first = images.at(0).toObject();
        first.remove(u"src"_s);
        images.replace(0, first);
        object.insert(u"images"_s, images);
        const auto row = ProduitsWoo::fromJson(object);
        QVERIFY(row.has_value());
        QCOMPARE(row->images, std::nullopt);
        QString error;
        QVERIFY(!Product::fromJson(object, &error).has_value());
        QVERIFY2(error.startsWith(u"clé \"images[0].src\""_s), qPrintable(error));
    }

    void stockProductOptionalKeysAreStrict_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("readable");
        QTest::newRow("name null") << u"name"_s << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("name missing") << u"name"_s << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("name number") << u"name"_s << QJsonValue(3) << false;
        QTest::newRow("stock text") << u"stock_quantity"_s << QJsonValue(u"4"_s) << false;
        QTest::newRow("attributes with a number option")
            << u"attributes"_s << QJsonValue(QJsonArray{QJsonObject{{u"id"_s, 1}, {u"name"_s, u"Couleur"_s},
                                                                     {u"options"_s, QJsonArray{1}}}})
            << false;
        QTest::newRow("permalink missing") << u"permalink"_s << QJsonValue(QJsonValue::Undefined) << false;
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
        if (!readable)
            QVERIFY2(error.startsWith(u"clé \""_s + key), qPrintable(error));
    }

    void variationReadingRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("failingKey");
        QTest::newRow("tax_status missing") << u"tax_status"_s << QJsonValue(QJsonValue::Undefined) << QString();
        QTest::newRow("manage_stock text") << u"manage_stock"_s << QJsonValue(u"parent"_s) << QString();
        QTest::newRow("date_created missing") << u"date_created"_s << QJsonValue(QJsonValue::Undefined)
                                              << u"date_created"_s;
        QTest::newRow("date_modified null") << u"date_modified"_s << QJsonValue(QJsonValue::Null)
                                            << u"date_modified"_s;
        QTest::newRow("price missing") << u"price"_s << QJsonValue(QJsonValue::Undefined) << u"price"_s;
        QTest::newRow("attributes with an option number")
            << u"attributes"_s << QJsonValue(QJsonArray{QJsonObject{{u"id"_s, 6}, {u"name"_s, u"Color"_s},
                                                                     {u"option"_s, 4}}})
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
            QCOMPARE(v->tax_status, u"taxable"_s);
            QCOMPARE(v->manage_stock, false);
            if (key == u"attributes"_s)
                QCOMPARE(v->attributes, std::nullopt);
        } else {
            QVERIFY(!v.has_value());
            QVERIFY2(error.startsWith(u"clé \""_s + failingKey + u"\""_s), qPrintable(error));
        }
    }

    void variationNames_data()
    {
        QTest::addColumn<std::optional<QList<Attribute>>>("attributes");
        QTest::addColumn<std::optional<QString>>("parentName");
        QTest::addColumn<QString>("expected");
        const std::optional<QString> tshirt = u"T-shirt"_s;
        QTest::newRow("preferred first, unlisted kept in order, no option left out")
            << std::optional<QList<Attribute>>(QList<Attribute>{attribute(1, u"Taille"_s, u"M"_s),
                                                                attribute(2, u"Poids"_s, std::nullopt),
                                                                attribute(3, u"Couleur"_s, u"Rouge"_s)})
            << tshirt << u"T-shirt [Couleur: \"Rouge\", Taille: \"M\"]"_s;
        QTest::newRow("preferred order")
            << std::optional<QList<Attribute>>(QList<Attribute>{
                   attribute(1, u"Longueur"_s, u"2 m"_s), attribute(2, u"Marque"_s, u"X"_s),
                   attribute(3, u"Poids"_s, u"5 g"_s), attribute(4, u"Diamètre"_s, u"16 mm"_s),
                   attribute(5, u"Couleur"_s, u"Bleu"_s), attribute(6, u"Autre"_s, u"Y"_s)})
            << tshirt
            << u"T-shirt [Couleur: \"Bleu\", Diamètre: \"16 mm\", Poids: \"5 g\", Longueur: \"2 m\", Marque: \"X\", Autre: \"Y\"]"_s;
        QTest::newRow("lower-case name ranks with the unlisted")
            << std::optional<QList<Attribute>>(QList<Attribute>{attribute(1, u"Taille"_s, u"M"_s),
                                                                attribute(2, u"couleur"_s, u"Rouge"_s),
                                                                attribute(3, u"Poids"_s, u"5 g"_s)})
            << tshirt << u"T-shirt [Poids: \"5 g\", Taille: \"M\", couleur: \"Rouge\"]"_s;
        QTest::newRow("decomposed accent is the same name")
            << std::optional<QList<Attribute>>(QList<Attribute>{attribute(1, u"Taille"_s, u"M"_s),
                                                                attribute(2, u"Diame\u0300tre"_s, u"8"_s)})
            << tshirt << u"T-shirt [Diame\u0300tre: \"8\", Taille: \"M\"]"_s;
        QTest::newRow("empty option kept")
            << std::optional<QList<Attribute>>(QList<Attribute>{attribute(1, u"Couleur"_s, u""_s)}) << tshirt
            << u"T-shirt [Couleur: \"\"]"_s;
        QTest::newRow("no option at all")
            << std::optional<QList<Attribute>>(QList<Attribute>{attribute(1, u"Couleur"_s, std::nullopt)}) << tshirt
            << u"T-shirt"_s;
        QTest::newRow("empty list") << std::optional<QList<Attribute>>(QList<Attribute>{}) << tshirt << u"T-shirt"_s;
        QTest::newRow("absent list") << std::optional<QList<Attribute>>() << tshirt << u"T-shirt"_s;
        QTest::newRow("absent parent name")
            << std::optional<QList<Attribute>>(QList<Attribute>{attribute(1, u"Couleur"_s, u"Rouge"_s)})
            << std::optional<QString>() << u"Sans nom"_s;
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

    void attributeOrder()
    {
        QCOMPARE(preferredAttributeOrder(), QStringList({u"Couleur"_s, u"Diamètre"_s, u"Poids"_s, u"Longueur"_s}));
        const QStringList &order = preferredAttributeOrder();
        QVERIFY(attributeOrderLess({u"Couleur"_s, u"\"a\""_s}, {u"Poids"_s, u"\"b\""_s}, order));
        QVERIFY(!attributeOrderLess({u"Poids"_s, u"\"a\""_s}, {u"Couleur"_s, u"\"b\""_s}, order));
        QVERIFY(attributeOrderLess({u"Longueur"_s, u"\"a\""_s}, {u"Zèbre"_s, u"\"b\""_s}, order));
        QVERIFY(!attributeOrderLess({u"A"_s, u"\"a\""_s}, {u"B"_s, u"\"b\""_s}, order));
        QVERIFY(!attributeOrderLess({u"B"_s, u"\"a\""_s}, {u"A"_s, u"\"b\""_s}, order));
        // Another order list is honoured.
        QVERIFY(attributeOrderLess({u"Taille"_s, u"\"a\""_s}, {u"Couleur"_s, u"\"b\""_s}, {u"Taille"_s}));
    }

    void displayNames_data()
    {
        QTest::addColumn<std::optional<qint64>>("parentId");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<std::optional<QString>>("sku");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no parent, name") << std::optional<qint64>() << std::optional<QString>(u"Bille"_s)
                                         << std::optional<QString>(u"B1"_s) << u"Bille"_s;
        QTest::newRow("no parent, no name") << std::optional<qint64>() << std::optional<QString>()
                                            << std::optional<QString>(u"B1"_s) << u"Nom non disponible"_s;
        QTest::newRow("parent 0, sku") << std::optional<qint64>(0) << std::optional<QString>(u"Bille"_s)
                                       << std::optional<QString>(u"B1"_s) << u"B1"_s;
        QTest::newRow("parent 0, no sku") << std::optional<qint64>(0) << std::optional<QString>(u"Bille"_s)
                                          << std::optional<QString>() << u"SKU non disponible"_s;
        QTest::newRow("parent, sku") << std::optional<qint64>(799) << std::optional<QString>()
                                     << std::optional<QString>(u"B2"_s) << u"B2"_s;
    }
    void displayNames()
    {
        QFETCH(std::optional<qint64>, parentId);
        QFETCH(std::optional<QString>, name);
        QFETCH(std::optional<QString>, sku);
        QFETCH(QString, expected);
        ProduitsWoo p;
        p.parent_id = parentId;
        p.name = name;
        p.sku = sku;
        QCOMPARE(p.displayName(), expected);
    }

    void productListBodies()
    {
        const QByteArray list = "[" + wooFixtureBytes("product.json") + "," + wooFixtureBytes("product-variable.json")
            + "]";
        QString error;
        const auto rows = json::decodeArrayBody<ProduitsWoo>(list, &error);
        QVERIFY2(rows.has_value(), qPrintable(error));
        QCOMPARE(rows->size(), 2);
        QCOMPARE(rows->at(1).type, u"variable"_s);
        const auto variations = json::decodeArrayBody<VariationDetails>("[" + wooFixtureBytes("variation.json") + "]",
                                                                        &error);
        QVERIFY2(variations.has_value(), qPrintable(error));
        QCOMPARE(variations->at(0).id, 732);
    }
};

QTEST_GUILESS_MAIN(TestProductRecords)
#include "tst_product_records.moc"
