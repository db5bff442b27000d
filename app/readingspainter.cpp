#include "app/readingspainter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>

#include <cmath>

namespace {

constexpr double kMarginLeft = 44;
constexpr double kMarginRight = 14;
constexpr double kMarginTop = 44;
constexpr double kMarginBottom = 24;
constexpr double kTickLength = 4;

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// A horizontal line of `width` logical pixels put on whole device pixels, so that it stays sharp
// at any scale instead of smearing over a row half-covered on each side.
double crispY(double y, double width, qreal ratio) {
    const double deviceWidth = std::round(width * ratio);
    const double offset = std::fmod(deviceWidth, 2.0) == 1.0 ? 0.5 : 0.0;
    return (std::round(y * ratio - offset) + offset) / ratio;
}

QString currentText(const ReadingPoint& current, int utcOffset) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(current.time, QTimeZone(utcOffset));
    return QCoreApplication::translate("ReadingsGraph", "Сейчас %1 (%2)")
        .arg(GraphTemperatureText(current.value), at.toString(QStringLiteral("dd.MM HH:mm")));
}

} // namespace

GraphColours GraphColoursFor(const QColor& ink) {
    // Perceived brightness, so that yellow counts as the light colour it looks.
    const double luma = 0.299 * ink.redF() + 0.587 * ink.greenF() + 0.114 * ink.blueF();
    const bool light = luma > 0.5;
    return {ink, light ? QColor(0x2e, 0x2e, 0x2e) : QColor(0xec, 0xec, 0xec)};
}

QRectF GraphPlotRect(const QSizeF& size) {
    return QRectF(kMarginLeft, kMarginTop, size.width() - kMarginLeft - kMarginRight,
                  size.height() - kMarginTop - kMarginBottom);
}

QString NoReadingsText() {
    return QCoreApplication::translate("ReadingsGraph", "Показаний за это время нет");
}

void PaintReadingsGraph(QPainter& p, const QSizeF& size, const GraphData& data,
                        const GraphColours& colours) {
    p.save();
    p.fillRect(QRectF(QPointF(0, 0), size), colours.background);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF plot = GraphPlotRect(size);
    const GraphLayout g = LayOutGraph(data, plot);
    const QColor& ink = colours.ink;
    const QFontMetricsF metrics(p.font());

    // The texts above the plot: the current value on the left, the extremes on the right.
    p.setPen(ink);
    const double line = metrics.height();
    const QRectF head(kMarginLeft, 4, plot.width(), line * 2 + 4);
    if (data.current)
        p.drawText(head, Qt::AlignLeft | Qt::AlignTop, currentText(*data.current, data.utcOffset));
    const bool withDate = data.range != GraphRange::Day;
    if (data.maximum)
        p.drawText(head, Qt::AlignRight | Qt::AlignTop,
                   ExtremeText(Extreme::Maximum, *data.maximum, data.utcOffset, withDate));
    if (data.minimum)
        p.drawText(head, Qt::AlignRight | Qt::AlignBottom,
                   ExtremeText(Extreme::Minimum, *data.minimum, data.utcOffset, withDate));

    // Grid and scale: thin and faint, the 0 °C line stronger than the rest.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    for (const GridLine& l : g.grid) {
        const double width = l.zero ? 2.0 : 1.0;
        const double y = crispY(l.y, width, ratio);
        p.setPen(QPen(withAlpha(ink, l.zero ? 230 : 60), width, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(withAlpha(ink, 200));
        p.drawText(QRectF(0, l.y - line / 2, kMarginLeft - 6, line),
                   Qt::AlignRight | Qt::AlignVCenter, l.label);
    }
    // Time ticks below the plot; the labelled ones longer.
    for (const TimeTick& t : g.ticks) {
        const double length = t.label.isEmpty() ? kTickLength : kTickLength * 2;
        p.setPen(QPen(withAlpha(ink, 160), 1.0));
        p.drawLine(QPointF(t.x, plot.bottom()), QPointF(t.x, plot.bottom() + length));
        if (!t.label.isEmpty()) {
            const double w = metrics.horizontalAdvance(t.label);
            p.setPen(withAlpha(ink, 200));
            p.drawText(QRectF(t.x - w / 2 - 2, plot.bottom() + length, w + 4, line),
                       Qt::AlignHCenter | Qt::AlignTop, t.label);
        }
    }

    if (data.empty()) {
        p.setPen(withAlpha(ink, 200));
        p.drawText(plot, Qt::AlignCenter, NoReadingsText());
        p.restore();
        return;
    }

    p.setClipRect(plot.adjusted(-3, -3, 3, 3));
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(ink, 70));
    for (const QRectF& band : g.bands)
        p.drawRect(band);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const auto& curve : g.curves) {
        if (curve.size() == 1) {
            // A lone reading between two outages is a dot, not nothing.
            p.setBrush(ink);
            p.drawEllipse(curve.front(), 1.5, 1.5);
            p.setBrush(Qt::NoBrush);
            continue;
        }
        p.drawPolyline(curve.data(), static_cast<int>(curve.size()));
    }
    // The extremes as rings on the curve.
    p.setPen(QPen(ink, 1.5));
    for (const auto& at : {g.minimumAt, g.maximumAt})
        if (at)
            p.drawEllipse(*at, 4.0, 4.0);
    p.restore();
}
