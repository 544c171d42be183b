// Every #include "…" of src/ goes from a folder to its own folder or to a
// folder of a lower layer, as src/layers.txt orders them; no folder cycle
// can form.

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// TAVELIN_SOURCE_DIR has to be a string literal, because the compiler joins it to the text that
// follows.
const QString sourceDir = QStringLiteral(TAVELIN_SOURCE_DIR "/src");
// Kept relative to the repository because messages print it as it stands; projectLayers() puts the
// source directory in front to open it.
const QString layersFile = QStringLiteral("src/layers.txt");

// Folder (relative to src/, "." for src/ itself) -> its line, lowest first.
struct Layers {
    // Counted from 0, with blank and comment lines included; messages add 1. Folders written on
    // one line share a number, which makes them peers.
    QHash<QString, int> line;
    // Has to be empty before the line numbers are relied on: a folder listed twice keeps only its
    // first line.
    QStringList errors;
};

// Goes on after a duplicate, so that one run reports them all.
Layers readLayers(const QString &text)
{
    Layers layers;
    const QStringList lines = text.split(u'\n');
    // Skipped lines still advance the number, so that it matches the file. In the text used by
    // rule(), base gets 1, middle 3, both peers 4 and top 5.
    for (int number = 0; number < lines.size(); ++number) {
        const QString line = lines[number].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Skipping empty parts lets several spaces separate two folders without creating a folder
        // with an empty name.
        for (const QString &folder : line.split(u' ', Qt::SkipEmptyParts)) {
            if (layers.line.contains(folder))
                layers.errors << QStringLiteral("%1:%2: %3 is already on line %4")
                                     .arg(layersFile)
                                     .arg(number + 1)
                                     .arg(folder)
                                     .arg(layers.line.value(folder) + 1);
            else
                layers.line.insert(folder, number);
        }
    }
    return layers;
}

// The folder of an included path: its directory, or the including file's
// own folder for a bare file name.
QString includedFolder(const QString &included, const QString &ownFolder)
{
    // The path is taken as written and not resolved: "screens/stock/stock_rules.h" gives
    // "screens/stock", and a directory spelled with ".." would have to be listed in that spelling.
    const qsizetype slash = included.lastIndexOf(u'/');
    return slash < 0 ? ownFolder : included.left(slash);
}

// The rule an include from one folder to another breaks, or an empty text.
QString brokenRule(const Layers &layers, const QString &from, const QString &to)
{
    // Comes before the lookups, so an include within an unlisted folder passes here;
    // everyFolderHasALayer() is what reports such a folder.
    if (from == to)
        return {};
    // Both folders must be known before their lines are compared: value() gives 0 for a missing
    // key, which would pass for the lowest line.
    if (!layers.line.contains(from))
        return QStringLiteral("%1 has no layer in %2").arg(from, layersFile);
    if (!layers.line.contains(to))
        return QStringLiteral("%1 is not a folder of %2").arg(to, layersFile);
    const int fromLine = layers.line.value(from);
    const int toLine = layers.line.value(to);
    if (toLine == fromLine)
        return QStringLiteral("%1 and %2 are peers of one layer and do not include each other").arg(from, to);
    // A higher number is a higher layer. Each include let through between two folders lowers the
    // number, so a chain of them cannot come back to where it began.
    if (toLine > fromLine)
        return QStringLiteral("%1 is below %2 and does not include it").arg(from, to);
    return {};
}

struct Include {
    QString file; // relative to the repository
    int line = 0;
    QString folder; // of the including file, relative to src/
    // The text between the quotes, not checked against the files on disk.
    QString included;
};

struct Sources {
    QList<Include> includes;
    QStringList folders; // holding sources, relative to src/
    QStringList unreadable;
};

// Reads the text without preprocessing it, so an include in an inactive #if branch counts too.
Sources readSources()
{
    // Only blanks may stand before the #, so a directive behind // is passed over, and so is one
    // with angle brackets. Group 1 is the path.
    static const QRegularExpression directive(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    Sources sources;
    QDirIterator it(sourceDir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    const QDir src(sourceDir);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = src.relativeFilePath(path);
        const qsizetype slash = relative.lastIndexOf(u'/');
        const QString folder = slash < 0 ? QStringLiteral(".") : relative.left(slash);
        // Noted before the file is opened, so that a folder whose files cannot be read still needs
        // a layer.
        if (!sources.folders.contains(folder))
            sources.folders << folder;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // includesGoDown() fails on this list, since the includes of such a file would
            // otherwise go unchecked.
            sources.unreadable << relative;
            continue;
        }
        int number = 0;
        while (!file.atEnd()) {
            ++number;
            const QRegularExpressionMatch match = directive.match(QString::fromUtf8(file.readLine()));
            if (match.hasMatch())
                sources.includes.append({QStringLiteral("src/") + relative, number, folder, match.captured(1)});
        }
    }
    return sources;
}

Layers projectLayers()
{
    QFile file(QStringLiteral(TAVELIN_SOURCE_DIR "/") + layersFile);
    // Reported as an error, so that the callers stop on the real cause and not on a long list of
    // folders without a layer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {{}, {layersFile + QStringLiteral(" cannot be read")}};
    return readLayers(QString::fromUtf8(file.readAll()));
}

} // namespace

// The first three tests check the parsing and the rule on fixed texts; the last two apply them to
// the real src/ tree.
class TestLayering : public QObject {
    Q_OBJECT

private slots:
    // The rule itself, on a small order of its own.
    void rule_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("broken");
        QTest::newRow("own folder") << u"top"_s << u"top"_s << u""_s;
        QTest::newRow("one layer down") << u"top"_s << u"peer/a"_s << u""_s;
        QTest::newRow("several layers down") << u"top"_s << u"base"_s << u""_s;
        QTest::newRow("up") << u"base"_s << u"middle"_s << u"base is below middle and does not include it"_s;
        QTest::newRow("peer") << u"peer/a"_s << u"peer/b"_s
                              << u"peer/a and peer/b are peers of one layer and do not include each other"_s;
        QTest::newRow("unlisted target") << u"top"_s << u"elsewhere"_s
                                         << u"elsewhere is not a folder of src/layers.txt"_s;
        QTest::newRow("unlisted source") << u"elsewhere"_s << u"base"_s
                                         << u"elsewhere has no layer in src/layers.txt"_s;
    }
    void rule()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, broken);
        // The comment, the blank line and the double space are there on purpose: the parser has to
        // cope with each of them.
        const Layers layers = readLayers(QStringLiteral("# lowest first\nbase\n\nmiddle\npeer/a  peer/b\ntop\n"));
        QVERIFY(layers.errors.isEmpty());
        QCOMPARE(brokenRule(layers, from, to), broken);
    }

    void includedFolders_data()
    {
        QTest::addColumn<QString>("included");
        QTest::addColumn<QString>("folder");
        QTest::newRow("folder") << u"app/services.h"_s << u"app"_s;
        QTest::newRow("nested folder") << u"screens/stock/stock_rules.h"_s << u"screens/stock"_s;
        QTest::newRow("bare name") << u"local.h"_s << u"cogilog"_s;
    }
    void includedFolders()
    {
        QFETCH(QString, included);
        QFETCH(QString, folder);
        QCOMPARE(includedFolder(included, QStringLiteral("cogilog")), folder);
    }

    void folderListedTwice()
    {
        const Layers layers = readLayers(QStringLiteral("base\ntop base\n"));
        QCOMPARE(layers.errors, QStringList{QStringLiteral("src/layers.txt:2: base is already on line 1")});
    }

    // Every folder holding sources has its layer.
    void everyFolderHasALayer()
    {
        const Layers layers = projectLayers();
        QVERIFY2(layers.errors.isEmpty(), qPrintable(layers.errors.join(u'\n')));
        const Sources sources = readSources();
        // Without this, a wrong source directory would give no folders, and the test would pass
        // having checked nothing.
        QVERIFY2(sources.folders.contains(u"app/windows"_s), "the sources of src/ were not found");
        QStringList unlisted;
        for (const QString &folder : sources.folders)
            if (!layers.line.contains(folder))
                unlisted << folder;
        QVERIFY2(unlisted.isEmpty(),
                 qPrintable(u"folders of src/ without a layer in %1: %2"_s.arg(layersFile, unlisted.join(u", "_s))));
    }

    void includesGoDown()
    {
        const Layers layers = projectLayers();
        QVERIFY2(layers.errors.isEmpty(), qPrintable(layers.errors.join(u'\n')));
        const Sources sources = readSources();
        QVERIFY2(sources.unreadable.isEmpty(), qPrintable(u"unreadable: "_s + sources.unreadable.join(u", "_s)));
        // Guards against passing on an empty or nearly empty list of includes.
        QVERIFY2(sources.includes.size() > 100, "the sources of src/ were not found");
        QStringList broken;
        for (const Include &include : sources.includes) {
            // A bare file name resolves to the including file's own folder, which brokenRule()
            // accepts at once.
            const QString rule = brokenRule(layers, include.folder, includedFolder(include.included, include.folder));
            if (!rule.isEmpty())
                broken
                    << u"%1:%2: #include \"%3\": %4"_s.arg(include.file).arg(include.line).arg(include.included, rule);
        }
        QVERIFY2(broken.isEmpty(),
                 qPrintable(u"includes against the layers of %1:\n"_s.arg(layersFile) + broken.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
