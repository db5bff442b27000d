#pragma once

#include "render/labelfont.h"

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThread;

// MeasureLabelWindow remembered for the last few fonts, resolutions and templates, and made
// ahead of time while the font-size bar moves. Measuring a size the font system has not seen
// costs most of a millisecond (a font match through the system's configuration for the hinted
// window font): the clock measures the same window every second, the editor's font-size bar a
// few sizes again and again, and a drag reaches the next sizes one after another.

/// What a window measure depends on.
struct WindowMeasureKey {
    QString fontName;
    float fontSize;
    bool bold, italic, underline;
    double dpi;
    QString measuringTemplate;
    bool operator==(const WindowMeasureKey&) const = default;

    static WindowMeasureKey of(const LabelStyle& style, double dpi,
                               const QString& measuringTemplate);
};

/// A measure and the font name it leaves in the appearance.
struct WindowMeasure {
    LabelWindowMetrics metrics;
    QString fontName;
};

/// MeasureLabelWindow of a key alone: the measure reads nothing else of the appearance.
WindowMeasure MeasureWindowOf(const WindowMeasureKey& key);

/// Measures made on a thread of their own, asked for before they are needed. The thread starts
/// on the first ask and sleeps on a condition variable between asks; it ends after a few dozen
/// measures (a new one starts on the next ask), so that the font cache it fills, which belongs
/// to that thread and is trimmed by nothing else, goes with it. The measures are the font
/// system's own for that size, so they are the same as made on the calling thread.
class WindowMeasuresAhead {
public:
    WindowMeasuresAhead();
    ~WindowMeasuresAhead();
    WindowMeasuresAhead(const WindowMeasuresAhead&) = delete;
    WindowMeasuresAhead& operator=(const WindowMeasuresAhead&) = delete;

    /// Replaces the asks not yet started with `keys`, measured in that order.
    void ask(std::vector<WindowMeasureKey> keys);
    /// The measure of `key` when it was made ahead (waiting for it while it is being made); it
    /// is handed over once. Nothing when it was not asked for or not started yet.
    std::optional<WindowMeasure> take(const WindowMeasureKey& key);
    /// Waits until every ask has been measured (for tests).
    void settle();
    /// Measures made on the thread so far (for tests).
    int made() const;

    /// Measures one thread makes before it ends.
    static constexpr int kMeasuresPerThread = 48;

private:
    void work();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::unique_ptr<QThread> m_thread, m_retired; // the one measuring, the one before
    bool m_running = false;                       // the thread has not ended (or been told to)
    bool m_stop = false;
    int m_madeByThread = 0;
    int m_made = 0;
    std::vector<WindowMeasureKey> m_queue;                           // asked, not started
    std::optional<WindowMeasureKey> m_measuring;                     // being measured now
    std::vector<std::pair<WindowMeasureKey, WindowMeasure>> m_ready; // made, not taken
};

/// The renderer's measures: the most recent kept, the next sizes of a font-size drag made ahead
/// when that is switched on (while the editor is open).
class WindowMeasures {
public:
    /// MeasureLabelWindow(style, dpi, measuringTemplate), from what is kept when it can be.
    LabelWindowMetrics measure(LabelStyle& style, double dpi, const QString& measuringTemplate);
    /// Lets the next sizes of a drag be measured ahead on a thread of their own, or stops that
    /// (and ends the thread).
    void setMeasureAhead(bool on);
    /// How many times measure had to measure on the calling thread (for tests).
    int measuredHere() const { return m_measuredHere; }
    /// The thread measuring ahead while it is on, else null (for tests).
    WindowMeasuresAhead* ahead() { return m_ahead.get(); }

    /// A drag of the font-size bar goes back and forth over the same sizes.
    static constexpr size_t kKept = 64;

private:
    void askAhead(const WindowMeasureKey& key);

    std::vector<std::pair<WindowMeasureKey, WindowMeasure>> m_kept; // the most recent first
    std::unique_ptr<WindowMeasuresAhead> m_ahead;
    std::optional<WindowMeasureKey> m_last; // the key of the last call
    int m_measuredHere = 0;
};
