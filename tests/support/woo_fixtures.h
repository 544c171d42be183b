#pragma once
// Where the recorded WooCommerce answers live. The project's own answers
// (tests/fixtures/woocommerce) are always there; the public documentation's
// examples are an extra that only a checkout with ../shared beside it has.
// Without them, the functions that decode only them (named public...) are left
// out of the run by WOO_FIXTURES_TEST_MAIN, and the "public examples" rows of a
// table are not added: nothing is skipped (support/required_services.h).

#include <QCoreApplication>
#include <QDir>
#include <QMetaMethod>
#include <QString>
#include <QStringList>
#include <QTest>

namespace woofixtures {

inline QString ownFolder()
{
    return QStringLiteral(TAVELIN_OWN_FIXTURES_DIR);
}
inline QString publicFolder()
{
    return QStringLiteral(TAVELIN_PUBLIC_FIXTURES_DIR);
}
inline bool havePublicExamples()
{
    return QDir(publicFolder()).exists();
}
inline QByteArray missingPublicExamplesMessage()
{
    return "public WooCommerce documentation examples not found in " + publicFolder().toUtf8()
        + " (a checkout without ../shared)";
}

// Runs the test object; without the public examples and without a choice of
// functions on the command line, its functions named public... are not run.
inline int exec(QObject *test, int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (havePublicExamples() || argc > 1)
        return QTest::qExec(test, args);
    const QMetaObject *meta = test->metaObject();
    QStringList leftOut;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private
            || method.parameterCount() != 0)
            continue;
        const QByteArray name = method.name();
        if (name.endsWith("_data") || name == "initTestCase" || name == "cleanupTestCase" || name == "init"
            || name == "cleanup")
            continue;
        if (name.startsWith("public"))
            leftOut << QString::fromLatin1(name);
        else
            args << QString::fromLatin1(name);
    }
    if (!leftOut.isEmpty())
        qInfo("%s: not run: %s", missingPublicExamplesMessage().constData(), qPrintable(leftOut.join(u", ")));
    return QTest::qExec(test, args);
}

} // namespace woofixtures

// QTEST_GUILESS_MAIN, leaving out the public examples' functions when they are absent.
#define WOO_FIXTURES_TEST_MAIN(TestObject)                                                                             \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return woofixtures::exec(&tc, argc, argv);                                                                     \
    }

// Ends the current test function as skipped when the public examples are absent
// (a public... function asked for by name on the command line).
#define SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES()                                                                             \
    do {                                                                                                               \
        if (!woofixtures::havePublicExamples())                                                                        \
            QSKIP(woofixtures::missingPublicExamplesMessage().constData());                                            \
    } while (false)
