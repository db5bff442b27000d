#include "readings/readingscsv.h"

#include <QDateTime>

namespace {

QString numberText(double value) {
    // The shortest text that reads back as the same double; 'g' never writes a comma.
    QString text = QString::number(value, 'g', 17);
    const QString shorter = QString::number(value, 'g', 15);
    if (shorter.toDouble() == value)
        text = shorter;
    return text;
}

QString field(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The local time with its offset: Qt would write an offset of zero as "Z", and a column whose
// rows read alike sorts and parses alike in a spreadsheet.
QString isoTime(qint64 time, const QTimeZone& zone) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(time, zone);
    const int offset = at.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return at.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QByteArray ReadingsCsv(const std::vector<StoredReading>& rows, const QTimeZone& zone) {
    QString text = QStringLiteral("time,temperature,received,server\r\n");
    for (const StoredReading& r : rows) {
        text += isoTime(r.time, zone) + u',' + numberText(r.shown) + u',' + numberText(r.raw) +
                u',' + field(r.server) + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

QString ReadingsCsvFileName(const QDate& end) {
    return QStringLiteral("quillon-readings-") + end.toString(Qt::ISODate) + QStringLiteral(".csv");
}
