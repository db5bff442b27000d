#pragma once

#include "app/readingspainter.h"
#include "readings/readingsgraph.h"

#include <QWidget>

#include <array>
#include <functional>

class QAbstractButton;
class QPushButton;

// "График": the curve of the kept readings in a frameless popup beside the label. A click
// elsewhere or Esc closes it; it takes the focus when it opens and gives it back when it goes.
// It holds one range's aggregated data while it is open and is deleted when it closes.
class ReadingsPopup : public QWidget {
    Q_OBJECT
public:
    /// Answers the data of a range up to now.
    using Loader = std::function<GraphData(GraphRange)>;

    ReadingsPopup(Loader load, const GraphColours& colours, QWidget* parent = nullptr);

    /// Shows `range` ("Сутки", "Неделя", "Месяц").
    void showRange(GraphRange range);
    GraphRange range() const { return m_data.range; }
    const GraphData& data() const { return m_data; }
    /// The button of a range, and the export's (tests click them).
    QAbstractButton* rangeButton(GraphRange range) const;
    QAbstractButton* saveButton() const;
    /// The widget the graph is painted on.
    QWidget* canvas() const;
    /// Opens beside `label` (a rectangle on the desktop), on the screen and clear of it.
    void openBeside(const QRect& label);

    /// The popup's size in logical pixels.
    static QSize preferredSize();

signals:
    /// "Сохранить CSV…" was pressed for the range on show; the popup has closed.
    void saveRequested(GraphRange range);

private:
    class Canvas;
    Loader m_load;
    GraphColours m_colours;
    GraphData m_data;
    Canvas* m_canvas;
    std::array<QPushButton*, 3> m_ranges{};
    QPushButton* m_save;
};
