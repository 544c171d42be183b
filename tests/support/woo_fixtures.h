#pragma once
// Where the recorded WooCommerce answers live. The project's own answers
// (tests/fixtures/woocommerce) are always there; the public documentation's
// examples are an extra that only a checkout with ../shared beside it has, so
// the cases that decode them skip when they are absent.

#include <QDir>
#include <QString>
#include <QTest>

namespace woofixtures {

inline QString ownFolder() { return QStringLiteral(TAVELIN_OWN_FIXTURES_DIR); }
inline QString publicFolder() { return QStringLiteral(TAVELIN_PUBLIC_FIXTURES_DIR); }
inline bool havePublicExamples() { return QDir(publicFolder()).exists(); }
inline QByteArray missingPublicExamplesMessage()
{
    return "public WooCommerce documentation examples not found in " + publicFolder().toUtf8()
        + " (a checkout without ../shared): their decoding is skipped";
}

} // namespace woofixtures

// Ends the current test function as skipped when the public examples are absent.
#define SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES()                                                     \
    do {                                                                                       \
        if (!woofixtures::havePublicExamples())                                                \
            QSKIP(woofixtures::missingPublicExamplesMessage().constData());                    \
    } while (false)
