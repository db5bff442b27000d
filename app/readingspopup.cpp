/*
 * Shows one range of readings at a time above a row of range buttons. A click on a button goes
 * through showRange, which calls the loader, stores the result in m_data and asks the canvas to
 * repaint; the canvas keeps no copy and reads m_data and m_colours from its owner at each paint.
 * The caller should run showRange before the popup is used, since the constructor loads nothing.
 */
#include "app/readingspopup.h"

#include "options/frmoptions.h"
#include "platform/keeponscreen.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

class ReadingsPopup::Canvas : public QWidget {
public:
    explicit Canvas(ReadingsPopup& owner) : QWidget(&owner), m_owner(owner) {
        // Qt then skips erasing the background before a paint, which is sound because
        // PaintReadingsGraph starts by filling the whole of size().
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The widget's backing store already has the screen's pixel ratio: the painter draws
        // in logical pixels at the device's resolution.
        QPainter p(this);
        PaintReadingsGraph(p, size(), m_owner.m_data, m_owner.m_colours);
    }

private:
    ReadingsPopup& m_owner;
};

namespace {

// The position of a caption is cast to GraphRange in the constructor and indexes m_ranges, so this
// order has to match the values of the enumeration.
constexpr std::array<const char*, 3> kRangeCaptions = {QT_TRANSLATE_NOOP("ReadingsPopup", "Сутки"),
                                                       QT_TRANSLATE_NOOP("ReadingsPopup", "Неделя"),
                                                       QT_TRANSLATE_NOOP("ReadingsPopup", "Месяц")};

} // namespace

QSize ReadingsPopup::preferredSize() {
    return {560, 330};
}

ReadingsPopup::ReadingsPopup(Loader load, const GraphColours& colours, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_load(std::move(load)),
      m_colours(colours), m_canvas(new Canvas(*this)) {
    // The popup deletes itself on closing, so it has to be created with new, and a pointer to it
    // must not be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("График"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colours.background);
    pal.setColor(QPalette::WindowText, colours.ink);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 6, 8, 0);
    auto* group = new QButtonGroup(this);
    // A second click on the checked button leaves it checked but still emits clicked, so it loads
    // the same range afresh.
    group->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(tr(kRangeCaptions[i]), this);
        b->setCheckable(true);
        // A mouse click on the button leaves the focus where it is, while Tab still reaches it.
        b->setFocusPolicy(Qt::TabFocus);
        group->addButton(b, i);
        buttons->addWidget(b);
        m_ranges[i] = b;
        connect(b, &QPushButton::clicked, this,
                [this, i] { showRange(static_cast<GraphRange>(i)); });
    }
    buttons->addStretch(1);
    m_save = new QPushButton(tr("Сохранить CSV…"), this);
    m_save->setFocusPolicy(Qt::TabFocus);
    buttons->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Taken from the loaded data and not from the checked button, so the loader has to fill in
        // GraphData::range.
        const GraphRange shown = m_data.range;
        // The file dialog is a window of its own; the popup would close under it anyway.
        close();
        // Deletion on close is deferred to the event loop, so the object still exists to emit
        // this.
        emit saveRequested(shown);
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(buttons);
    column->addWidget(m_canvas, 1);
    resize(preferredSize());
}

QAbstractButton* ReadingsPopup::rangeButton(GraphRange range) const {
    return m_ranges[static_cast<size_t>(range)];
}

QWidget* ReadingsPopup::canvas() const {
    return m_canvas;
}

QAbstractButton* ReadingsPopup::saveButton() const {
    return m_save;
}

void ReadingsPopup::showRange(GraphRange range) {
    // One range's data at a time: the month's hours replace the day's readings.
    m_data = GraphData();
    m_data = m_load(range);
    // setChecked emits toggled but not clicked, so this does not call showRange again.
    m_ranges[static_cast<size_t>(range)]->setChecked(true);
    m_canvas->update();
}

void ReadingsPopup::openBeside(const QRect& label) {
    // The label's centre decides when it straddles two screens; a centre outside every screen
    // falls back to the primary one.
    QScreen* screen = QGuiApplication::screenAt(label.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(PlaceBeside(label, size(), screen->availableGeometry()));
    KeepOnScreen(*this);
    show();
    // A popup takes the keyboard when it opens, so that Esc reaches it.
    activateWindow();
    setFocus(Qt::PopupFocusReason);
}
