/*
 * Builds random product and client lists for both sides of a match, with the shop side derived
 * partly from the Cogilog side. Each generator fills the Cogilog list first, then draws many shop
 * names as copies or altered copies of its entries, so that real and near matches occur beside
 * unrelated records. Excluded pairs, and for clients existing links, come last because they refer
 * to ids from both lists. The randomness comes from the caller's generator alone, so adding,
 * removing or reordering a draw changes what a given seed produces from that point on.
 */
#include "random_catalogue.h"

#include <algorithm>

namespace catalogue {

namespace {

// The list must not be empty, as there is then no valid index to draw. The result refers into the
// list itself, so it must be used or copied before the list changes.
template <typename T>
const T &pick(QRandomGenerator &random, const QList<T> &list)
{
    return list.at(int(random.bounded(int(list.size()))));
}

// The draw runs from 0 to 99, so 0 percent never succeeds and 100 always does. With 3, only the
// draws 0, 1 and 2 succeed.
bool chance(QRandomGenerator &random, int percent)
{
    return int(random.bounded(100)) < percent;
}

// Letter case and accents vary on purpose, as in "pp" and "Résine". The list is static, so
// references returned by pick stay valid after the call.
const QStringList &materials()
{
    static const QStringList list{QStringLiteral("PLA"),   QStringLiteral("PLA+"),      QStringLiteral("PETG"),
                                  QStringLiteral("ABS"),   QStringLiteral("ASA"),       QStringLiteral("TPU"),
                                  QStringLiteral("Nylon"), QString::fromUtf8("Résine"), QStringLiteral("PC"),
                                  QStringLiteral("pp")};
    return list;
}

const QStringList &colours()
{
    static const QStringList list{QStringLiteral("Noir"),   QStringLiteral("Blanc"),  QStringLiteral("Rouge"),
                                  QStringLiteral("Bleu"),   QStringLiteral("VERT"),   QStringLiteral("Jaune"),
                                  QStringLiteral("or"),     QStringLiteral("Gris"),   QStringLiteral("Transparent"),
                                  QStringLiteral("silver"), QStringLiteral("Orange"), QString::fromUtf8("Crème")};
    return list;
}

// Several entries spell one size differently, with a point, a comma or a space before the unit, so
// names can differ in text while meaning the same diameter.
const QStringList &diameters()
{
    static const QStringList list{QStringLiteral("1.75mm"), QStringLiteral("1,75mm"), QStringLiteral("2.85mm"),
                                  QStringLiteral("1.75 mm"), QStringLiteral("3mm")};
    return list;
}

const QStringList &weights()
{
    static const QStringList list{QStringLiteral("1kg"),   QStringLiteral("750g"),  QStringLiteral("500 g"),
                                  QStringLiteral("1000g"), QStringLiteral("250gr"), QStringLiteral("2,5kg")};
    return list;
}

const QStringList &others()
{
    static const QStringList list{QStringLiteral("Bobine"), QStringLiteral("Filament"), QStringLiteral("Premium"),
                                  QStringLiteral("Silk"),   QStringLiteral("Mat"),      QStringLiteral("Pro"),
                                  QStringLiteral("HF"),     QStringLiteral("Carbone"),  QStringLiteral("lot"),
                                  QStringLiteral("–"),      QStringLiteral("Eco"),      QStringLiteral("Galaxy")};
    return list;
}

// Makes one edit at a random position: "PLA" at position 1 can become "PA", "PxLA" or "PxA". The
// position is always inside the word, so nothing is added after the last character. The result can
// equal the input when the replacement letter happens to be the same, and a one-character word can
// become empty.
QString mistyped(const QString &word, QRandomGenerator &random)
{
    if (word.isEmpty())
        return word;
    QString w = word;
    const int at = int(random.bounded(int(w.size())));
    switch (random.bounded(3)) {
    case 0:
        w.remove(at, 1);
        break;
    case 1:
        w.insert(at, QChar(u'a' + char16_t(random.bounded(26))));
        break;
    default:
        w[at] = QChar(u'a' + char16_t(random.bounded(26)));
        break;
    }
    return w;
}

} // namespace

// Only the identifier flag depends on the argument, so two configurations made here differ in
// nothing else.
WooStoreConfiguration shopConfiguration(bool legacy)
{
    WooStoreConfiguration store;
    store.id = QStringLiteral("shop-1");
    store.urlBoutique = QStringLiteral("https://www.filaments.example");
    store.codeNamespace = QStringLiteral("fil");
    store.usesLegacyIdentifiers = legacy;
    return store;
}

// About 3 names in 100 are empty; the others always contain a material, with each remaining part
// drawn independently. A full result looks like "Silk PLA Mat 1.75mm Noir 1kg 42". The trailing
// number runs from 0 to 999, and a numberPercent of 0 leaves it out.
QString randomProductName(QRandomGenerator &random, int numberPercent)
{
    if (chance(random, 3))
        return QString();
    QStringList parts;
    if (chance(random, 40))
        parts.append(pick(random, others()));
    parts.append(pick(random, materials()));
    if (chance(random, 50))
        parts.append(pick(random, others()));
    if (chance(random, 70))
        parts.append(pick(random, diameters()));
    if (chance(random, 70))
        parts.append(pick(random, colours()));
    if (chance(random, 60))
        parts.append(pick(random, weights()));
    if (chance(random, numberPercent))
        parts.append(QString::number(random.bounded(1000)));
    return parts.join(QLatin1Char(' '));
}

QString variantOf(const QString &name, QRandomGenerator &random)
{
    // Splitting on spaces also separates parts that contain one, so "500 g" counts as two words in
    // the edits below.
    QStringList parts = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // There is no word to edit here, so the name either stays blank or is replaced by a fresh one
    // that uses the default number percentage.
    if (parts.isEmpty())
        return chance(random, 50) ? name : randomProductName(random);
    switch (random.bounded(6)) {
    case 0:
        return name;
    case 1:
        // Dropping the only word of a name leaves an empty name.
        parts.removeAt(int(random.bounded(int(parts.size()))));
        break;
    case 2:
        parts.append(pick(random, others()));
        break;
    case 3: {
        const int at = int(random.bounded(int(parts.size())));
        parts[at] = mistyped(parts.at(at), random);
        break;
    }
    // Swaps the outer words, so "PLA Noir 1kg" becomes "1kg Noir PLA"; a single word stays as it
    // is.
    case 4:
        if (parts.size() > 1)
            parts.swapItemsAt(0, int(parts.size()) - 1);
        break;
    default:
        return name.toUpper();
    }
    return parts.join(QLatin1Char(' '));
}

Products randomProducts(QRandomGenerator &random, int shopCount, int cogilogCount, const WooStoreConfiguration &store,
                        int numberPercent)
{
    // At least four ids exist for each shop product, so the redraw loop for unique ids below
    // always finds a free one. 10 products draw from 0 to 199, and 100 products from 0 to 399.
    const int idRange = std::max(200, shopCount * 4);
    // Keeping this range close to the number of Cogilog products makes repeated REF codes likely.
    const int codeRange = std::max(40, cogilogCount);
    Products p;
    QStringList codes;
    qint64 cogilogID = 0;
    for (int i = 0; i < cogilogCount; ++i) {
        // Steps of 1 to 3 keep the ids unique and rising while leaving gaps between them.
        cogilogID += 1 + qint64(random.bounded(3));
        MatchingProduct c;
        c.id = cogilogID;
        // Repeated names give equal scores.
        c.nom = !p.cogilog.isEmpty() && chance(random, 8) ? p.cogilog.at(int(random.bounded(int(p.cogilog.size())))).nom
                                                          : randomProductName(random, numberPercent);
        c.prix = double(random.bounded(5000)) / 100.0;
        // The chances are nested, so each applies only to what the earlier branches left: 60% get
        // a REF code, 8% a bare number, 6.4% a namespaced number and about 2.6% a single space.
        // The rest keep the default code. The numbers share the range of the shop ids, so some of
        // them name a real shop product.
        if (chance(random, 60)) {
            const QString code = QStringLiteral("REF-%1").arg(random.bounded(codeRange));
            c.code = chance(random, 30) ? code.toLower() : code;
            // The upper-case form is kept even when the product received the lower-case one, so a
            // shop code taken from this list may differ from it in case.
            codes.append(code);
        } else if (chance(random, 20)) {
            c.code = QString::number(random.bounded(idRange)); // legacy id codes
        } else if (chance(random, 20)) {
            c.code = store.effectiveNamespace() + QStringLiteral("_") + QString::number(random.bounded(idRange));
        } else if (chance(random, 10)) {
            c.code = QStringLiteral(" ");
        }
        p.cogilog.append(c);
    }
    QSet<qint64> used;
    for (int i = 0; i < shopCount; ++i) {
        MatchingProduct w;
        do {
            w.id = qint64(random.bounded(idRange));
        } while (used.contains(w.id));
        used.insert(w.id);
        w.nom = !p.cogilog.isEmpty() && chance(random, 70)
            ? variantOf(p.cogilog.at(int(random.bounded(int(p.cogilog.size())))).nom, random)
            : randomProductName(random, numberPercent);
        w.prix = double(random.bounded(5000)) / 100.0;
        // Kinds 3 and 4 leave the code at its default, as does kind 0 when no REF code was
        // generated. Kind 1 sets an empty string instead, which is a different input from no code.
        const int codeKind = int(random.bounded(5));
        if (codeKind == 0 && !codes.isEmpty()) {
            const QString code = codes.at(int(random.bounded(int(codes.size()))));
            // Half of the reused codes get lower case and surrounding white space, so a plain text
            // comparison with the Cogilog code would miss them.
            w.code = chance(random, 50) ? QStringLiteral(" ") + code.toLower() + QStringLiteral("\t") : code;
        } else if (codeKind == 1) {
            w.code = QString();
        } else if (codeKind == 2) {
            w.code = QStringLiteral("NEW-%1").arg(random.bounded(1000));
        }
        p.shop.append(w);
    }
    if (!p.shop.isEmpty() && !p.cogilog.isEmpty()) {
        // Draws from zero to twice as many pairs as there are shop products. Pairs are drawn
        // independently, so the list can hold duplicates.
        const int exclusions = int(random.bounded(int(p.shop.size()) * 2 + 1));
        for (int i = 0; i < exclusions; ++i) {
            p.excluded.append({pick(random, p.shop).id, pick(random, p.cogilog).id});
        }
    }
    return p;
}

Clients randomClients(QRandomGenerator &random, int shopCount, int cogilogCount)
{
    // With at most this many distinct addresses for both lists, clients often share one.
    const int emailRange = std::max(25, shopCount);
    static const QStringList first{QStringLiteral("Jean"),       QString::fromUtf8("Hélène"), QStringLiteral("Marc"),
                                   QStringLiteral("Anne-Marie"), QStringLiteral("Paul"),      QString::fromUtf8("Zoë")};
    static const QStringList last{QStringLiteral("Martin"),    QStringLiteral("Bernard"),
                                  QStringLiteral("Dubois"),    QStringLiteral("Le Goff"),
                                  QString::fromUtf8("Müller"), QStringLiteral("Petit"),
                                  QStringLiteral("Martins"),   QStringLiteral("SARL Impression 3D")};
    // Chances apply in turn: an empty name, then "!!", which has no letter or digit, then a listed
    // surname or one built from syllables. The lambda captures the generator by reference, so each
    // call advances the shared sequence.
    const auto name = [&] {
        if (chance(random, 5))
            return QString();
        if (chance(random, 10))
            return QStringLiteral("!!");
        if (chance(random, 50))
            return pick(random, first) + QStringLiteral(" ") + pick(random, last);
        static const QStringList syllables{QStringLiteral("ber"), QStringLiteral("na"),   QStringLiteral("lo"),
                                           QStringLiteral("ric"), QStringLiteral("mo"),   QStringLiteral("tin"),
                                           QStringLiteral("vau"), QStringLiteral("gue"),  QStringLiteral("ro"),
                                           QStringLiteral("du"),  QStringLiteral("pont"), QStringLiteral("el")};
        QString invented;
        // Two to four syllables, so the string is never empty when its first letter is capitalised
        // below.
        const int n = 2 + int(random.bounded(3));
        for (int i = 0; i < n; ++i)
            invented += pick(random, syllables);
        invented[0] = invented.at(0).toUpper();
        return pick(random, first) + QStringLiteral(" ") + invented;
    };
    // Half of the results are addresses; the other half split evenly between no value, an empty
    // string and a single space, which matchers have to tell apart from a usable key.
    const auto email = [&]() -> std::optional<QString> {
        switch (random.bounded(6)) {
        case 0:
            return std::nullopt;
        case 1:
            return QString();
        case 2:
            return QStringLiteral(" ");
        default: {
            const QString e = QStringLiteral("c%1@example.fr").arg(random.bounded(emailRange));
            return chance(random, 20) ? e.toUpper() : e;
        }
        }
    };
    // Besides a missing value, this yields texts without digits. The two number forms never have
    // equal digits: "+33 6 7" reduces to 3367 and "06.7" to 067.
    const auto phone = [&]() -> std::optional<QString> {
        switch (random.bounded(5)) {
        case 0:
            return std::nullopt;
        case 1:
            return chance(random, 50) ? QString() : QStringLiteral("n/a");
        case 2:
            return QStringLiteral("+33 6 %1").arg(random.bounded(20));
        default:
            return QStringLiteral("06.%1").arg(random.bounded(20));
        }
    };
    const int idRange = std::max(300, shopCount * 4);
    Clients c;
    qint64 id = 0;
    for (int i = 0; i < cogilogCount; ++i) {
        id += 1 + qint64(random.bounded(2));
        c.cogilog.append({id, name(), email(), phone()});
    }
    QSet<qint64> used;
    for (int i = 0; i < shopCount; ++i) {
        qint64 wid;
        do {
            // Shifting the range by 50 also produces negative ids and zero: 10 clients draw from
            // -50 to 249. The range is at least four times the client count, so the loop can
            // always find an unused id.
            wid = qint64(random.bounded(idRange)) - 50;
        } while (used.contains(wid));
        used.insert(wid);
        QString n = !c.cogilog.isEmpty() && chance(random, 60) ? pick(random, c.cogilog).nom : name();
        if (chance(random, 40))
            n = mistyped(n, random);
        c.shop.append({wid, n, email(), phone()});
    }
    if (!c.shop.isEmpty() && !c.cogilog.isEmpty()) {
        const int exclusions = int(random.bounded(int(c.shop.size()) * 2 + 1));
        for (int i = 0; i < exclusions; ++i)
            c.excluded.append({pick(random, c.shop).id, pick(random, c.cogilog).id});
        // Makes at most half as many draws as there are shop clients. A repeated shop id replaces
        // its earlier link, so fewer may remain, and a link may also be among the excluded pairs.
        const int existing = int(random.bounded(int(c.shop.size()) / 2 + 1));
        for (int i = 0; i < existing; ++i)
            c.existing.insert(pick(random, c.shop).id, pick(random, c.cogilog).id);
    }
    return c;
}

ExcludedPairs toSet(const QList<MatchPair> &pairs)
{
    return ExcludedPairs(pairs.cbegin(), pairs.cend());
}

} // namespace catalogue
