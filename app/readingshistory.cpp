/*
 * Passes accepted readings to the store and serves the tooltip, the popup and the CSV export from
 * it. The day's extremes are queried once per local day and then updated by record(), so repeated
 * tooltip requests cost no query. The popup loads its data through a callback into the store, and
 * its save request leads through askAndSave() to saveCsv().
 */
#include "app/readingshistory.h"

#include "app/readingspopup.h"
#include "platform/atomicfile.h"
#include "platform/heappolicy.h"
#include "platform/messagebox.h"
#include "platform/timesource.h"
#include "readings/readingscsv.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

// The store's clock callback holds the time source by reference, so that object must outlive this
// one.
ReadingsHistory::ReadingsHistory(const QString& file, TimeSource& time, QObject* parent)
    : QObject(parent), m_time(time),
      m_store(file, [&time] { return time.now().toSecsSinceEpoch(); }) {}

ReadingsHistory::~ReadingsHistory() {
    // The popup has no parent here, and its load callback and destroyed handler use the store.
    // Deleting it in the destructor body lets both run while the members still exist.
    delete m_popup.data();
}

int ReadingsHistory::utcOffsetNow() const {
    return m_time.now().offsetFromUtc();
}

void ReadingsHistory::record(const QDateTime& time, double raw, double shown,
                             const QString& server) {
    const StoredReading r{time.toSecsSinceEpoch(), raw, shown, server};
    // Without cached extremes there is nothing to update: the next dayExtremesText() reads them
    // from the store, this reading included.
    if (m_store.record(r) != ReadingsStore::WriteResult::Written || !m_today)
        return;
    // A reading from another day, such as one dated before midnight that arrives after it, must
    // not touch today's extremes.
    if (LocalDayStart(r.time, time.offsetFromUtc()) != m_today->dayStart)
        return;
    const ReadingPoint p{r.time, r.shown};
    // The strict comparison keeps the earlier recorded point when values tie: after -3.1 at 14:40,
    // another -3.1 at 15:00 leaves 14:40 in place.
    if (!m_today->minimum || p.value < m_today->minimum->value)
        m_today->minimum = p;
    if (!m_today->maximum || p.value > m_today->maximum->value)
        m_today->maximum = p;
}

QString ReadingsHistory::dayExtremesText() {
    if (!m_store.isOpen())
        return QString();
    const int offset = utcOffsetNow();
    const qint64 day = LocalDayStart(m_time.now().toSecsSinceEpoch(), offset);
    // A new local day no longer matches the cached start, which forces a fresh query.
    if (!m_today || m_today->dayStart != day) {
        m_today =
            DayExtremes{day, m_store.minimum(day, day + 86400), m_store.maximum(day, day + 86400)};
    }
    if (!m_today->minimum || !m_today->maximum)
        return QString();
    return DayExtremesText(*m_today->minimum, *m_today->maximum, offset);
}

ReadingsPopup* ReadingsHistory::openPopup(const QRect& label, const QColor& ink) {
    if (!m_popup) {
        auto load = [this](GraphRange range) {
            return LoadGraphData(m_store, range, m_time.now().toSecsSinceEpoch(), utcOffsetNow());
        };
        m_popup = new ReadingsPopup(load, GraphColoursFor(ink));
        connect(m_popup, &ReadingsPopup::saveRequested, this, [this](GraphRange range) {
            // After the popup has gone from the screen.
            QTimer::singleShot(0, this, [this, range] { askAndSave(range); });
        });
        // The pages the queries read and the range's data go back with the popup.
        connect(m_popup, &QObject::destroyed, this, [this] {
            m_store.releaseMemory();
            ReturnFreeHeap();
        });
        m_popup->showRange(GraphRange::Day);
    }
    // A popup that is already open keeps its range and colours; only its place is set again.
    m_popup->openBeside(label);
    return m_popup;
}

void ReadingsHistory::askAndSave(GraphRange range) {
    if (m_lastFolder.isEmpty())
        m_lastFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = QDir(m_lastFolder).filePath(ReadingsCsvFileName(m_time.now().date()));
    const QString path = m_choosePath
                             ? m_choosePath(suggested)
                             : QFileDialog::getSaveFileName(nullptr, tr("Сохранить CSV"), suggested,
                                                            tr("CSV (*.csv);;Все файлы (*)"));
    if (path.isEmpty())
        return;
    // The folder is remembered before writing, so the next export starts there even if this one
    // fails.
    m_lastFolder = QFileInfo(path).absolutePath();
    saveCsv(range, path);
}

bool ReadingsHistory::saveCsv(GraphRange range, const QString& path) {
    const qint64 now = m_time.now().toSecsSinceEpoch();
    // The upper bound lies ten minutes past now, so readings dated slightly ahead of the local
    // clock are exported too.
    const QByteArray text = ReadingsCsv(m_store.rows(now - RangeSeconds(range), now + 600));
    if (WriteFileAtomically(path, text))
        return true;
    ShowMessageBox(tr("Не удалось записать файл\r\n%1").arg(QDir::toNativeSeparators(path)),
                   tr("График"), MessageIcon::Exclamation);
    return false;
}
