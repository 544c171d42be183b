/*
 * Runs a shell pipeline over the process list and reduces its output to a host text. The run takes
 * its command and time limit as arguments, and hands what it read to a parser that needs no
 * process.
 */
#include "cogilog/server_detection.h"

#include "records/text.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>

#include <algorithm>

QString detectionCommand()
{
    return QStringLiteral("ps aux | grep postgres | grep -v grep | awk '{print $14}' | head -n 1 | cut -d ':' -f 1");
}

std::optional<QString> parseDetectionOutput(const QByteArray &output)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(output);
    if (decoder.hasError())
        return std::nullopt;
    const QString trimmed = text::trimmedNewlines(decoded);
    // "localhost(51234)" gives "localhost"; a text lacking either parenthesis is returned whole.
    if (trimmed.contains(QLatin1Char('(')) && trimmed.contains(QLatin1Char(')')))
        return trimmed.left(trimmed.indexOf(QLatin1Char('(')));
    return trimmed;
}

std::optional<QString> detecterHotePostgres()
{
    return executerDetection(detectionCommand(), delaiDetectionMs);
}

std::optional<QString> executerDetection(const QString &command, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), command});
    // A shell that does not start is read as empty output: the result is an empty string, not
    // nullopt.
    if (!process.waitForStarted(timeoutMs))
        return parseDetectionOutput(QByteArray());
    // Start and run share one limit. The floor of 1 matters: waitForFinished takes -1 as no
    // timeout.
    const int left = int(std::max<qint64>(1, timeoutMs - elapsed.elapsed()));
    if (!process.waitForFinished(left)) {
        // A hung process list must not hold the caller: stop the shell and
        // count the detection as finding nothing.
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return parseDetectionOutput(process.readAllStandardOutput());
}
