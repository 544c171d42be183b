#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Finds the address of the local PostgreSQL server in the process list.
// Blocks the calling thread while the pipeline runs.
std::optional<QString> detecterHotePostgres();

// The reading of the pipeline's output: nothing when it is not UTF-8, else the
// text without surrounding line breaks, cut before "(" when it holds "(" and ")".
std::optional<QString> parseDetectionOutput(const QByteArray &output);

// The pipeline, as given to "/bin/bash -c".
QString detectionCommand();
