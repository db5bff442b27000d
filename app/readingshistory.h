#pragma once

#include "readings/readingsgraph.h"
#include "readings/readingsstore.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class ReadingsPopup;
class TimeSource;

// The program's history of readings: what the client accepts goes into the store, the popup
// "График" is opened from it, and the tray tooltip gets the day's extremes from it. The form only
// hands it readings and asks it to open the popup.
class ReadingsHistory : public QObject {
    Q_OBJECT
public:
    /// Asks where to save the export; an empty answer cancels it.
    using SavePathChooser = std::function<QString(const QString& suggested)>;

    ReadingsHistory(const QString& file, TimeSource& time, QObject* parent = nullptr);
    ~ReadingsHistory() override;

    /// A reading the client accepted (ctlTemper's ReadingAccepted).
    void record(const QDateTime& time, double raw, double shown, const QString& server);
    /// "мин −12,4° в 06:20, макс −3,1° в 14:40" for today's readings; empty before the first
    /// reading of the run (the file is not opened for the tooltip alone) and on a day without
    /// any.
    QString dayExtremesText();

    /// Opens the popup beside `label` in colour `ink` on the day's range, or brings the open one
    /// back.
    ReadingsPopup* openPopup(const QRect& label, const QColor& ink);
    ReadingsPopup* popup() const { return m_popup.data(); }
    /// Writes the readings of `range` up to now to `path`; tells the user when it cannot.
    bool saveCsv(GraphRange range, const QString& path);
    /// Replaces the file dialog of the export (tests).
    void setSavePathChooser(SavePathChooser chooser) { m_choosePath = std::move(chooser); }

    ReadingsStore& store() { return m_store; }

private:
    int utcOffsetNow() const;
    void askAndSave(GraphRange range);

    TimeSource& m_time;
    ReadingsStore m_store;
    QPointer<ReadingsPopup> m_popup;
    SavePathChooser m_choosePath;
    QString m_lastFolder;
    // Today's extremes, kept up to date by each reading so that the tooltip costs no query.
    struct DayExtremes {
        qint64 dayStart = 0;
        std::optional<ReadingPoint> minimum;
        std::optional<ReadingPoint> maximum;
    };
    std::optional<DayExtremes> m_today;
};
