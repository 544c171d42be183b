/*
 * Checks the records that pair shop customers and products with their Cogilog counterparts. The
 * first slots pin the identity texts and show which fields count for equality and hashing. Store
 * names are then looked up by id in a list passed at each call, and a long table fixes the French
 * message and badge for each state of a product assessment. The small builders below fill only the
 * fields these checks depend on, and the expected texts are compared in full, down to the final
 * stop.
 */
#include "records/matches.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using State = ProductCreationAssessmentState;

Q_DECLARE_METATYPE(ProductCreationAssessmentState)

namespace {
// The id and last name are set and the other fields keep their defaults. The last name can be
// varied to show that it does not count in comparisons.
Client client(qint64 id, const QString &lastName = u"Doe"_s)
{
    Client c;
    c.id = id;
    c.last_name = lastName;
    return c;
}

// The name is fixed; a caller that needs another one changes it on its own copy.
ClientCogilog cogilog(qint64 id)
{
    ClientCogilog c;
    c.id = id;
    c.nom1 = u"Dupont"_s;
    return c;
}

WooStoreConfiguration store(const QString &id, const QString &url)
{
    WooStoreConfiguration s;
    s.id = id;
    s.urlBoutique = url;
    s.consumerKey = u"ck_test"_s;
    s.consumerSecret = u"cs_test"_s;
    return s;
}

// The record is filled by position, so the order of its fields matters here. The 5 and the 12 are
// the same for each row and appear in none of the expected texts.
ProductCreationAssessment assessment(State state, const std::optional<QString> &name,
                                     const std::optional<QString> &code, const QStringList &shops,
                                     const std::optional<double> &similarity = std::nullopt)
{
    return ProductCreationAssessment{5, state, 12, name, code, shops, similarity};
}
} // namespace

class TestMatchRecords : public QObject {
    Q_OBJECT

private slots:
    void matchIdentities()
    {
        // The identity joins store, shop customer and Cogilog customer, in that order.
        QCOMPARE((ClientMatch{u"S1"_s, u"boutique"_s, client(25), cogilog(7)}).id(), u"S1-25-7"_s);
        // A guest's id is negative and brings its own minus sign, hence the two hyphens in a row
        // after the store.
        QCOMPARE((ClientMatch{u"S1"_s, u"boutique"_s, client(-839782156265856254LL), cogilog(7)}).id(),
                 u"S1--839782156265856254-7"_s);
        Product p;
        p.id = 794;
        ProduitCogilog pc{31, u"Bille"_s, u"B1"_s, 2, Decimal::fromInteger(3), 4};
        QCOMPARE((ProduitMatch{u"S2"_s, u"b"_s, p, pc}).id(), u"S2-794-31"_s);
        // A correspondence row gives the same identity as the match of the same pair above,
        // S1-25-7.
        QCOMPARE((ClientCorrespondanceRow{u"S1"_s, 25, {}, {}, 7, {}, {}, {}, {}, {}, false}).id(), u"S1-25-7"_s);
        QCOMPARE((ProductCorrespondanceRow{u"S1"_s, 794, {}, std::nullopt, 31, {}, {}, {}, {}, false}).id(),
                 u"S1-794-31"_s);
    }

    void proposedPairs()
    {
        // Here the Cogilog customer comes first and the shop customer second, with 0 standing for
        // no proposal. The pair 25 and 7 is therefore S1-7-25 in this type but S1-25-7 in
        // ClientMatch.
        const ClientMatchOptional none{u"S1"_s, u"une"_s, cogilog(7), std::nullopt};
        QCOMPARE(none.id(), u"S1-7-0"_s);
        const ClientMatchOptional noneOtherLabel{u"S1"_s, u"autre"_s, cogilog(7), std::nullopt};
        // The two differ only in the shop label, which takes no part in equality.
        QCOMPARE(none, noneOtherLabel);
        // The hash has to leave out the same fields as equality, or equal values could land in
        // different buckets of a QSet.
        QCOMPARE(qHash(none), qHash(noneOtherLabel));

        const ClientMatchOptional some{u"S1"_s, u"une"_s, cogilog(7), client(25)};
        QCOMPARE(some.id(), u"S1-7-25"_s);
        QVERIFY(some != none);
        // Other fields of the customer take no part.
        ClientCogilog renamed = cogilog(7);
        renamed.nom1 = u"Durand"_s;
        // The label, the Cogilog name and the last name all differ from those of "some", while the
        // three ids are the same.
        const ClientMatchOptional sameIds{u"S1"_s, u"x"_s, renamed, client(25, u"Autre"_s)};
        QCOMPARE(some, sameIds);
        QCOMPARE(qHash(some), qHash(sameIds));
        // This and the next two checks change one id at a time, the shop customer, the store and
        // the Cogilog customer, and each change alone must break equality.
        QVERIFY(some != (ClientMatchOptional{u"S1"_s, u"une"_s, cogilog(7), client(26)}));
        QVERIFY(some != (ClientMatchOptional{u"S2"_s, u"une"_s, cogilog(7), client(25)}));
        QVERIFY(some != (ClientMatchOptional{u"S1"_s, u"une"_s, cogilog(8), client(25)}));
        // Four values go in and two stay: one for the pair without a proposal and one for the pair
        // 7 and 25.
        QCOMPARE(QSet<ClientMatchOptional>({none, noneOtherLabel, some, sameIds}).size(), 2);
    }

    void storeNames()
    {
        const QList<WooStoreConfiguration> stores{store(u"S1"_s, u"https://www.billes.example.com/"_s),
                                                  store(u"S2"_s, u"https://agates.example.org"_s),
                                                  store(u"S1"_s, u"https://second.example.net"_s)};
        ProductCorrespondanceRow row{u"S1"_s, 794, {}, std::nullopt, 31, {}, {}, {}, {}, false};
        QCOMPARE(row.storeName(stores), u"billes.example.com"_s);
        row.storeID = u"S2"_s;
        QCOMPARE(row.storeName(stores), u"agates.example.org"_s);
        row.storeID = u"inconnue"_s;
        // An id that is not in the list is shown as it is, so the row still has a name.
        QCOMPARE(row.storeName(stores), u"inconnue"_s);

        // The list given is the one read, at each call.
        ClientCorrespondanceRow clientRow{u"S2"_s, 25, {}, {}, 7, {}, {}, {}, {}, {}, false};
        QCOMPARE(clientRow.storeName({}), u"S2"_s);
        QCOMPARE(clientRow.storeName(stores), u"agates.example.org"_s);
        row.storeID = u"S1"_s;
        QCOMPARE(row.storeName(stores), u"billes.example.com"_s);
        const QList<WooStoreConfiguration> renamed{store(u"S2"_s, u"https://nouvelle.example.org"_s)};
        // The same row gave another name a few lines above; a name kept from an earlier call would
        // fail here.
        QCOMPARE(clientRow.storeName(renamed), u"nouvelle.example.org"_s);
        // S1 is gone from this list, so the row falls back to its id although it had a host name
        // before.
        QCOMPARE(row.storeName(renamed), u"S1"_s);
    }

    void messages_data()
    {
        QTest::addColumn<ProductCreationAssessment>("a");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("badge");
        const QStringList one{u"billes.fr"_s};
        const QStringList two{u"billes.fr"_s, u"agates.fr"_s};
        const std::optional<QString> none;
        // Present but empty is a different value from absent, and the rows below use both.
        const std::optional<QString> empty = u""_s;
        const std::optional<QString> name = u"Bille verte"_s;
        const std::optional<QString> code = u"BV16"_s;

        // A new product mentions neither its name, its code nor the shops, even though the row
        // supplies them.
        QTest::newRow("new") << assessment(State::newProduct, name, code, two)
                             << u"Aucun équivalent n'a été détecté dans Cogilog."_s << u"Nouveau"_s;

        // Without a name the sentence speaks of "un produit Cogilog", and an empty code is left
        // out like an absent one. A single shop is not mentioned in this state.
        QTest::newRow("mapped, no name, empty code")
            << assessment(State::mappedNeedsConfirmation, none, empty, one)
            << u"Une correspondance interne a été détectée avec un produit Cogilog. Le produit reste à finaliser dans l'onglet Rapprochement."_s
            << u"Correspondance détectée"_s;
        QTest::newRow("mapped, empty name")
            << assessment(State::mappedNeedsConfirmation, empty, none, {})
            << u"Une correspondance interne a été détectée avec . Le produit reste à finaliser dans l'onglet Rapprochement."_s
            << u"Correspondance détectée"_s;
        // From two shops on, the shops are listed and the badge changes to "Produit partagé".
        QTest::newRow("mapped, name, code, two shops")
            << assessment(State::mappedNeedsConfirmation, name, code, two)
            << u"Une correspondance interne a été détectée avec Bille verte (code actuel BV16). Le produit reste à finaliser dans l'onglet Rapprochement. Lié aux boutiques : billes.fr, agates.fr."_s
            << u"Produit partagé"_s;

        // Nothing follows this sentence, so it has no final stop; the next row adds the shops and
        // with them the stop between the sentences.
        QTest::newRow("aligned, one shop")
            << assessment(State::alreadyAlignedCurrentStore, name, code, one)
            << u"Produit déjà aligné avec Bille verte (code BV16)"_s << u"Déjà rapproché"_s;
        QTest::newRow("aligned, two shops")
            << assessment(State::alreadyAlignedCurrentStore, name, code, two)
            << u"Produit déjà aligné avec Bille verte (code BV16). Lié aux boutiques : billes.fr, agates.fr."_s
            << u"Produit partagé"_s;
        QTest::newRow("aligned, nothing known")
            << assessment(State::alreadyAlignedCurrentStore, none, none, {})
            << u"Produit déjà aligné avec un produit Cogilog"_s << u"Déjà rapproché"_s;

        QTest::newRow("same code, no shop")
            << assessment(State::existingCogilogCode, name, code, {})
            << u"Un produit Cogilog existe déjà avec le même code (BV16) : Bille verte"_s << u"Déjà dans Cogilog"_s;
        // In this state one shop is enough for the shops to be listed, with "Déjà lié" in place of
        // "Lié", and the badge stays the same. The empty name is dropped together with its colon.
        QTest::newRow("same code, one shop, empty name")
            << assessment(State::existingCogilogCode, empty, code, one)
            << u"Un produit Cogilog existe déjà avec le même code (BV16). Déjà lié aux boutiques : billes.fr."_s
            << u"Déjà dans Cogilog"_s;

        QTest::newRow("same name, one shop")
            << assessment(State::existingCogilogName, name, code, one)
            << u"Un produit Cogilog porte déjà le même nom : Bille verte (code BV16). Déjà lié aux boutiques : billes.fr."_s
            << u"Nom identique"_s;
        QTest::newRow("same name, nothing known")
            << assessment(State::existingCogilogName, none, empty, {}) << u"Un produit Cogilog porte déjà le même nom"_s
            << u"Nom identique"_s;

        // The percentage is cut, not rounded: 0.876 gives 87.6 and shows as 87%.
        QTest::newRow("duplicate 0.876") << assessment(
            State::probableDuplicate, name, code, {},
            0.876) << u"Produit Cogilog très proche détecté : Bille verte (code BV16). Similarité estimée : 87%."_s
                                         << u"Doublon probable"_s;
        // Rounding would show 100% here, as if the two products were identical.
        QTest::newRow("duplicate 0.999, one shop")
            << assessment(State::probableDuplicate, name, none, one, 0.999)
            << u"Produit Cogilog très proche détecté : Bille verte. Similarité estimée : 99%. Déjà lié aux boutiques : billes.fr."_s
            << u"Doublon probable"_s;
        QTest::newRow("duplicate without similarity")
            << assessment(State::probableDuplicate, none, none, {}, std::nullopt)
            << u"Produit Cogilog très proche détecté. Similarité estimée : 0%."_s << u"Doublon probable"_s;
        // Converting NaN to an integer is undefined in C++, so it has to be caught before the
        // conversion; it then reads as 0%, like an absent similarity.
        QTest::newRow("duplicate with a non-number similarity")
            << assessment(State::probableDuplicate, none, none, {}, std::numeric_limits<double>::quiet_NaN())
            << u"Produit Cogilog très proche détecté. Similarité estimée : 0%."_s << u"Doublon probable"_s;
        // The value is limited to 100 before it becomes an integer, since 1e302 fits no integer
        // type.
        QTest::newRow("duplicate with a huge similarity")
            << assessment(State::probableDuplicate, none, none, {}, 1e300)
            << u"Produit Cogilog très proche détecté. Similarité estimée : 100%."_s << u"Doublon probable"_s;
    }
    void messages()
    {
        QFETCH(ProductCreationAssessment, a);
        QFETCH(QString, message);
        QFETCH(QString, badge);
        QCOMPARE(a.message(), message);
        QCOMPARE(a.badgeTitle(), badge);
    }

    void statesAreDistinctHashKeys()
    {
        const QSet<State> states{
            State::newProduct,          State::mappedNeedsConfirmation, State::alreadyAlignedCurrentStore,
            State::existingCogilogCode, State::existingCogilogName,     State::probableDuplicate};
        // Six entries remain only if no two states compare equal; a mere hash collision would not
        // lower the count.
        QCOMPARE(states.size(), 6);
    }

    void invoiceAlerts()
    {
        QCOMPARE(FactureAlert::confirm().id(), 0);
        QCOMPARE(FactureAlert::error(u"Échec"_s).id(), 1);
        // The id stands for the kind of alert and not its text, so two different errors share the
        // id 1. The text is checked separately below.
        QCOMPARE(FactureAlert::error(u"Autre échec"_s).id(), 1);
        QCOMPARE(FactureAlert::multiStoreWarning().id(), 2);
        QCOMPARE(FactureAlert::error(u"Échec"_s).message, u"Échec"_s);
    }
};

QTEST_GUILESS_MAIN(TestMatchRecords)
#include "tst_match_records.moc"
