// The benchmark's report: every run writes a file with one JSON object whose members are arrays of
// samples, one array per figure; the report pools each figure's samples over the runs, prints min,
// median and max against the figure's target, and writes the medians of the headline figures.
#pragma once

#include <QString>
#include <QStringList>

namespace bench {

// Returns false when a run file cannot be read or the json cannot be written.
bool Report(const QStringList& runFiles, const QString& jsonPath);

}  // namespace bench
