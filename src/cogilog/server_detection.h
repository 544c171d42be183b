#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// How long the pipeline may run before it is stopped and nothing is found.
inline constexpr int delaiDetectionMs = 5000;

// Finds the address of the local PostgreSQL server in the process list.
// Blocks the calling thread while the pipeline runs, at most delaiDetectionMs:
// never call it on the GUI thread.
std::optional<QString> detecterHotePostgres();

// Runs a command through "/bin/bash -c" and reads its output as the detection
// does; a command still running after timeoutMs is killed and gives nothing.
std::optional<QString> executerDetection(const QString &command, int timeoutMs);

// The reading of the pipeline's output: nothing when it is not UTF-8, else the
// text without surrounding line breaks, cut before "(" when it holds "(" and ")".
std::optional<QString> parseDetectionOutput(const QByteArray &output);

// The pipeline, as given to "/bin/bash -c".
QString detectionCommand();
