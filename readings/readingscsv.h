#pragma once

#include "readings/readingsstore.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>

#include <vector>

// The readings of a range as a CSV file a spreadsheet opens as it is: a header line, then one
// line per reading with its ISO 8601 time and the offset of its zone, numbers with a dot for the
// decimal mark whatever the user's locale, lines ended by CR LF, UTF-8 text.

/// The file's text for `rows`, their times written in `zone`.
QByteArray ReadingsCsv(const std::vector<StoredReading>& rows,
                       const QTimeZone& zone = QTimeZone::systemTimeZone());

/// The file name offered for a range ending on `end`: "quillon-readings-2027-01-02.csv".
QString ReadingsCsvFileName(const QDate& end);
