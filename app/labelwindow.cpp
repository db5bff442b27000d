#include "app/labelwindow.h"

#include "platform/x11upload.h"
#include "platform/x11window.h"

#include <QEvent>
#include <QExposeEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The bounding box of a picture's rows' spans of interest, grown a row at a time from the top.
class RowSpanBounds {
public:
    void add(int y, int first, int last) {
        if (m_top < 0)
            m_top = y;
        m_bottom = y;
        m_left = std::min(m_left, first);
        m_right = std::max(m_right, last);
    }
    bool isEmpty() const { return m_top < 0; }
    QRect bounds() const {
        return isEmpty() ? QRect() : QRect(QPoint(m_left, m_top), QPoint(m_right, m_bottom));
    }

private:
    int m_top = -1, m_bottom = -1, m_left = std::numeric_limits<int>::max(), m_right = -1;
};

// The first and last column of [left, right] where `hit` holds; false where it holds nowhere.
// A template, so that the test of each pixel is inlined in these loops over whole pictures.
template <class Hit>
bool RowSpan(int left, int right, Hit hit, int& first, int& last) {
    first = left;
    while (first <= right && !hit(first))
        ++first;
    if (first > right)
        return false;
    last = right;
    while (!hit(last))
        --last;
    return true;
}

} // namespace

QRect ChangedPixels(const QImage& before, const QImage& after, const QRect& within) {
    if (before.size() != after.size() || before.format() != after.format() || before.depth() != 32)
        return after.rect();
    const QRect area = within.isValid() ? within.intersected(after.rect()) : after.rect();
    if (area.isEmpty())
        return QRect();
    const size_t rowBytes = size_t(area.width()) * 4;
    RowSpanBounds changed;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* a = reinterpret_cast<const quint32*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const quint32*>(after.constScanLine(y));
        if (std::memcmp(a + area.left(), b + area.left(), rowBytes) == 0)
            continue;
        const auto differs = [&](int x) { return a[x] != b[x]; };
        int first = 0, last = 0;
        if (RowSpan(area.left(), area.right(), differs, first, last))
            changed.add(y, first, last);
    }
    return changed.bounds();
}

QRegion AlphaRegion(const QImage& image, int minAlpha, const QRect& within) {
    const QRect area = within.intersected(image.rect());
    if (area.isEmpty() || image.depth() != 32)
        return {};
    const quint32 threshold = quint32(std::clamp(minAlpha, 1, 255)) << 24;
    // Runs of one row each; a row with the same runs as the one above only makes those taller,
    // which keeps the rectangle count near the number of distinct outlines rather than rows.
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> previous, current;
    size_t previousStart = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        current.clear();
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right();) {
            if ((line[x] & 0xFF000000u) < threshold) {
                ++x;
                continue;
            }
            const int start = x;
            while (x <= area.right() && (line[x] & 0xFF000000u) >= threshold)
                ++x;
            current.emplace_back(start, x - start);
        }
        if (!current.empty() && current == previous) {
            for (size_t i = previousStart; i < rects.size(); ++i)
                rects[i].setBottom(y);
            continue;
        }
        previousStart = rects.size();
        for (const auto& [start, length] : current)
            rects.emplace_back(start, y, length, 1);
        previous.swap(current);
    }
    QRegion region;
    if (!rects.empty())
        region.setRects(rects.data(), int(rects.size()));
    return region;
}

namespace {

// The logical pixels that hold some of the device pixels of `region`.
QRegion toLogical(const QRegion& region, qreal ratio) {
    if (ratio == 1)
        return region;
    QRegion logical;
    for (const QRect& r : region) {
        const int left = int(std::floor(r.left() / ratio));
        const int top = int(std::floor(r.top() / ratio));
        const int right = int(std::ceil((r.right() + 1) / ratio));
        const int bottom = int(std::ceil((r.bottom() + 1) / ratio));
        logical += QRect(left, top, right - left, bottom - top);
    }
    return logical;
}

QRect toLogical(const QRect& rect, qreal ratio) {
    return rect.isEmpty() ? QRect() : toLogical(QRegion(rect), ratio).boundingRect();
}

// The device pixels that a rectangle of logical pixels touches.
QRect toDevice(const QRect& rect, qreal ratio) {
    if (ratio == 1)
        return rect;
    const int left = int(std::floor(rect.left() * ratio));
    const int top = int(std::floor(rect.top() * ratio));
    const int right = int(std::ceil((rect.right() + 1) * ratio));
    const int bottom = int(std::ceil((rect.bottom() + 1) * ratio));
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

LabelWindow::LabelWindow(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

LabelWindow::~LabelWindow() = default;

void LabelWindow::showFrom(const QImage* surface) {
    m_source = surface;
    m_image = QImage();
    if (!surface || m_upload || !X11Window::available())
        return;
    // Off from the start, so that Qt never marks the window for painting and never allocates
    // its backing store; switched back on should the native window not take our pixels.
    m_upload = std::make_unique<X11Window::PixelUpload>();
    setDirect(true);
    window()->installEventFilter(this);
    watchNativeWindow();
}

void LabelWindow::setDirect(bool direct) {
    m_direct = direct;
    window()->setUpdatesEnabled(!direct);
    if (!direct)
        update();
}

void LabelWindow::watchNativeWindow() {
    QWindow* native = window()->windowHandle();
    if (!native || !native->handle() || native == m_native)
        return;
    if (m_native)
        m_native->removeEventFilter(this);
    m_native = native;
    m_native->installEventFilter(this);
    setDirect(m_upload->supports(native));
    if (m_direct && native->isExposed())
        putPixels(image().rect());
}

bool LabelWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window()) {
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
            watchNativeWindow();
    } else if (watched == m_native && event->type() == QEvent::Expose && m_direct &&
               m_native->isExposed()) {
        // Rare with a compositor (the window's pixels are kept off screen) but for a shape
        // that grew; without one each uncovering asks for the pixels again. Only the exposed
        // part goes: a shape that grows by a cell must not send the whole picture.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        const QRegion exposed = static_cast<QExposeEvent*>(event)->region();
        QT_WARNING_POP
        if (exposed.isEmpty() || exposed.rectCount() > 16)
            putPixels(image().rect());
        else
            for (const QRect& r : exposed)
                putPixels(toDevice(r, m_ratio));
    }
    return false;
}

void LabelWindow::repaintPixels(const QRect& deviceRect) {
    if (deviceRect.isEmpty())
        return;
    if (m_direct)
        putPixels(deviceRect);
    else
        update(toLogical(deviceRect, m_ratio));
}

void LabelWindow::putPixels(const QRect& deviceRect) {
    QWindow* native = m_native;
    const QImage& picture = image();
    const QRect area = deviceRect.intersected(picture.rect());
    // An unmapped window keeps no pixels; the expose after its mapping brings them all.
    if (!native || !native->isExposed() || area.isEmpty() || picture.depth() != 32)
        return;
    if (!m_opaque && m_alpha == 255) {
        // The picture's own pixels: they go from where they are.
        m_upload->put(native, picture, area, area.topLeft());
        return;
    }
    // The constant alpha and the backdrop need a scratch copy, in bands of a few dozen
    // kilobytes, which stays small even for a whole picture.
    // The band is one of device pixels, and so is the scratch: the picture is drawn into it
    // pixel for pixel through a view that claims no scale of its own. Drawn as it is, a painter
    // would shrink a picture of scale 2 to its logical size (half the glyphs at half the place).
    const QImage devicePixels(picture.constBits(), picture.width(), picture.height(),
                              picture.bytesPerLine(), picture.format());
    constexpr int kBandBytes = 64 * 1024;
    const int bandRows = std::max(1, kBandBytes / (area.width() * 4));
    for (int top = area.top(); top <= area.bottom(); top += bandRows) {
        const QRect band(area.left(), top, area.width(),
                         std::min(bandRows, area.bottom() + 1 - top));
        QImage pixels(band.size(), QImage::Format_ARGB32_Premultiplied);
        // What the window shows there: transparency or the desktop, then the label with its
        // constant alpha, as the widget's own painting does.
        QPainter p(&pixels);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        if (!m_opaque) {
            p.fillRect(pixels.rect(), Qt::transparent);
        } else {
            p.fillRect(pixels.rect(), m_fallback.isValid() ? m_fallback : QColor(Qt::black));
            if (!m_backdrop.isNull())
                p.drawImage(QPoint(0, 0), m_backdrop, band);
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setOpacity(m_alpha / 255.0);
        p.drawImage(QPoint(0, 0), devicePixels, band);
        p.end();
        m_upload->put(native, pixels, band.topLeft());
    }
}

void LabelWindow::present(const QImage& image, int alpha, const QRect& hint, QPoint resizeShift) {
    // The new shapes and the pixels reach the X server in one write.
    const X11Window::RequestBatch batch;
    const int newAlpha = qBound(0, alpha, 255);
    const bool sameAlpha = newAlpha == m_alpha;
    const qreal ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    const bool resized = image.size() != m_size || ratio != m_ratio;
    const bool comparable = !resized && image.format() == m_format && image.depth() == 32;
    const QRect within =
        hint.isValid() && comparable ? hint.intersected(image.rect()) : image.rect();
    QRect changed;
    if (!sameAlpha || !comparable)
        changed = image.rect();
    else if (m_source)
        // Nothing to compare with: the renderer's rectangle is what changed.
        changed = within;
    else
        changed = ChangedPixels(m_image, image, within);
    if (!m_source) {
        // A copy of our own, refreshed only where it changed: sharing the caller's picture
        // would make its next change in place copy all of it.
        if (!comparable || m_image.isNull()) {
            m_image = image.copy();
        } else {
            for (int y = changed.top(); y <= changed.bottom(); ++y)
                std::memcpy(m_image.scanLine(y) + changed.left() * 4,
                            image.constScanLine(y) + changed.left() * 4,
                            size_t(changed.width()) * 4);
        }
        m_image.setDevicePixelRatio(ratio);
    }
    m_size = image.size();
    m_format = image.format();
    m_alpha = newAlpha;
    m_ratio = ratio;
    // The window is as large as the picture in logical pixels; a picture drawn at the screen's
    // resolution is shown pixel for pixel.
    const QSize logical = image.deviceIndependentSize().toSize().expandedTo(QSize(1, 1));
    QWidget* top = window();
    // A new size keeps the top-left corner where it is (but for the shift asked for), and
    // repaints all of a resized window.
    // Qt sends its idea of the position along with the size, and a window manager that
    // reparented the label can have left Qt with the corner of its frame there: the position the
    // X server has is the one to keep.
    if (top->size() != logical) {
        const std::optional<QPoint> onScreen =
            top->isVisible() ? X11Window::screenPosition(top->windowHandle()) : std::nullopt;
        top->setGeometry(QRect(onScreen.value_or(top->pos()) + resizeShift, logical));
    }
    resize(logical);
    if (resized) {
        m_inputCells.reset(m_size, kInputCell);
        m_shapeCells.reset(m_size, kShapeCell);
        m_input = QRegion();
        m_inputStale = false;
        m_shape = m_deviceShape = QRegion();
        m_inputChange.whole = true;
    }
    // The shape follows the shown alpha, so a new constant alpha reshapes all of it. The window
    // system hears of a new shape before the pixels go: what is put outside the shape is lost.
    // A new input region alone goes after them: the compositor, woken by the pixels anyway,
    // then hears of it in that same wake-up instead of being woken for it first.
    const RegionChange regions = updateRegions(sameAlpha && !resized ? changed : image.rect());
    const bool shapeFirst = regions.shape || resized;
    if (shapeFirst)
        emit regionsChanged();
    repaintPixels(changed);
    if (regions.input && !shapeFirst)
        emit regionsChanged();
}

QRect LabelWindow::visibleBounds() const {
    const QImage& picture = image();
    if (picture.isNull() || picture.depth() != 32)
        return {};
    // The sizes are read once: each read is a call into Qt, and this loop looks at every pixel.
    const int width = picture.width(), height = picture.height();
    RowSpanBounds drawn;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const quint32*>(picture.constScanLine(y));
        const auto opaque = [&](int x) { return (line[x] & 0xff000000u) != 0; };
        int first = 0, last = 0;
        if (RowSpan(0, width - 1, opaque, first, last))
            drawn.add(y, first, last);
    }
    if (drawn.isEmpty())
        return {};
    return toLogical(drawn.bounds(), m_ratio);
}

LabelWindow::InputChange LabelWindow::takeInputChange() {
    InputChange change = m_inputChange;
    m_inputChange = InputChange{false, QRect()};
    return change;
}

int LabelWindow::shapeThreshold() const {
    // The shown alpha is the pixel's own times the constant one.
    if (m_alpha <= 0)
        return 256;
    // Above 255 no pixel is shown strongly enough to be kept.
    return std::max((kShapeMinAlpha * 255 + m_alpha - 1) / m_alpha, 1);
}

namespace {
// The cells' region in logical pixels (of the cells touching `within`, in device pixels, when
// given): straight from the grid where the ratio divides the cell.
QRegion logicalCells(const AlphaCells& cells, qreal ratio, const QRect& within = QRect()) {
    const int whole = int(ratio);
    if (whole == ratio && whole >= 1 && cells.cell() % whole == 0)
        return cells.region(whole, within);
    return toLogical(cells.region(1, within), ratio);
}
} // namespace

const QRegion& LabelWindow::inputRegion() const {
    if (m_inputStale) {
        m_input = logicalCells(m_inputCells, m_ratio);
        m_inputStale = false;
    }
    return m_input;
}

QRegion LabelWindow::inputRegionWithin(const QRect& area) const {
    if (area.isEmpty())
        return {};
    return logicalCells(m_inputCells, m_ratio, toDevice(area, m_ratio)).intersected(area);
}

LabelWindow::RegionChange LabelWindow::updateRegions(const QRect& changed) {
    const QImage& picture = image();
    if (changed.isEmpty() || picture.isNull())
        return {};
    // Worked out in the picture's device pixels, kept for the window system in logical ones.
    bool inputChanged = false, shapeChanged = false;
    if (m_inputCells.update(picture, changed)) {
        m_inputChange.area |= toLogical(m_inputCells.cellsAround(changed), m_ratio);
        inputChanged = true;
    }
    if (!m_opaque) {
        // With a compositor the shape only keeps a window manager's frame from catching the
        // clicks the label lets through; nothing is blended outside it anyway. Square cells
        // around the visible pixels do that, and a shape that only grows stops changing once
        // every digit has been shown: each change of a window's shape costs the X server and
        // the compositor a repaint of what it uncovers.
        if (m_shapeCells.growFrom(m_inputCells, changed)) {
            m_deviceShape = m_shapeCells.region();
            shapeChanged = true;
        }
    } else {
        const int threshold = shapeThreshold();
        const QRegion shape =
            threshold > 255 ? QRegion() : AlphaRegion(picture, threshold, changed);
        if (shape != m_deviceShape.intersected(changed)) {
            m_deviceShape = m_deviceShape.subtracted(changed).united(shape);
            shapeChanged = true;
        }
    }
    if (inputChanged)
        m_inputStale = true;
    if (shapeChanged)
        m_shape = m_ratio == 1 ? m_deviceShape : toLogical(m_deviceShape, m_ratio);
    return {inputChanged, shapeChanged};
}

void LabelWindow::setBackdrop(const QImage& backdrop, const QColor& fallback) {
    const bool opaque = !backdrop.isNull() || fallback.isValid();
    const bool modeChanged = opaque != m_opaque;
    m_backdrop = backdrop;
    m_fallback = fallback;
    m_opaque = opaque;
    if (modeChanged) {
        m_shape = m_deviceShape = QRegion();
        m_shapeCells.reset(m_size, kShapeCell);
        updateRegions(image().rect());
        emit regionsChanged();
    }
    repaintPixels(image().rect());
}

void LabelWindow::paintEvent(QPaintEvent* event) {
    const QImage& picture = image();
    QPainter p(this);
    // The backing store must carry exactly the label's alpha: clear (or lay the desktop down),
    // then blend the picture with the constant alpha on top of its own.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const qreal ratio = devicePixelRatioF();
    for (const QRect& r : event->region()) {
        if (!m_opaque) {
            p.fillRect(r, Qt::transparent);
            continue;
        }
        p.fillRect(r, m_fallback.isValid() ? m_fallback : QColor(Qt::black));
        if (!m_backdrop.isNull())
            p.drawImage(
                QRectF(r), m_backdrop,
                QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(m_alpha / 255.0);
    for (const QRect& r : event->region())
        p.drawImage(
            QRectF(r), picture,
            QRectF(r.x() * m_ratio, r.y() * m_ratio, r.width() * m_ratio, r.height() * m_ratio));
}
