#include "cogilog/server_detection.h"

#include "records/text.h"

#include <QProcess>
#include <QStringDecoder>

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
    if (trimmed.contains(QLatin1Char('(')) && trimmed.contains(QLatin1Char(')')))
        return trimmed.left(trimmed.indexOf(QLatin1Char('(')));
    return trimmed;
}

std::optional<QString> detecterHotePostgres()
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), detectionCommand()});
    if (!process.waitForStarted(-1))
        return parseDetectionOutput(QByteArray());
    process.waitForFinished(-1);
    return parseDetectionOutput(process.readAllStandardOutput());
}
