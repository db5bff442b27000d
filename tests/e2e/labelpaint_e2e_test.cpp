#include "tests/e2e/e2efixture.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

// The label's pixels go to the X server straight from the renderer's picture: what the screen
// shows after a clock tick must be that picture, and an exposed window must get it back without
// a new frame.

namespace {

// The picture over the desktop's colour, as a compositor blends it (straight alpha in the file).
QRgb overRoot(QRgb pixel) {
    const int a = qAlpha(pixel);
    auto mix = [a](int c, int root) { return (c * a + root * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(pixel), qRed(XSession::kRootColour)),
                mix(qGreen(pixel), qGreen(XSession::kRootColour)),
                mix(qBlue(pixel), qBlue(XSession::kRootColour)));
}

// Pixels of `snapshot` over the desktop that differ from `shot` (offset by `at`) by more than a
// rounding, or -1 when the snapshot does not fit there.
int mismatches(const QImage& shot, const QImage& snapshot, QPoint at) {
    if (!shot.rect().contains(QRect(at, snapshot.size())))
        return -1;
    int count = 0;
    for (int y = 0; y < snapshot.height(); ++y)
        for (int x = 0; x < snapshot.width(); ++x)
            if (!nearColour(shot.pixel(at.x() + x, at.y() + y), overRoot(snapshot.pixel(x, y)), 3))
                ++count;
    return count;
}

// Where the ink is: pixels of some alpha, or on the screen, not the desktop's colour.
QPoint inkCorner(const QImage& image, bool screen) {
    int left = image.width(), top = image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (screen ? p != XSession::kRootColour : qAlpha(p) > 0) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    return QPoint(left, top);
}

class LabelPaintE2E : public ProgramTest {};

} // namespace

TEST_F(LabelPaintE2E, AfterAClockTickTheScreenShowsTheRenderersPicture) {
    const QString shots = dir.path() + QStringLiteral("shots/");
    QDir().mkpath(shots);
    startProgram("[General]\r\nPosMain=0|0\r\nMode=1\r\nClckFrmt=2\r\nScrShot=" +
                 shots.toLocal8Bit() + "|0|5|E2E_|3|0|0\r\n");
    // The pixels travel through a shared segment that a dozen ticks go round: it has been gone
    // round before the screen is compared.
    for (int tick = 0; tick < 14; ++tick) {
        const QImage shown = labelShot();
        ASSERT_TRUE(waitFor([&] { return labelShot() != shown; }, 3000)) << "no tick";
    }
    // A snapshot is the renderer's picture (cut to the glyphs); taken between two screenshots
    // that are the same, it shows the second the screen shows.
    bool compared = false;
    for (int attempt = 0; attempt < 4 && !compared; ++attempt) {
        const QImage first = labelShot();
        // Past a tick: the picture on screen is one that changed only where the digits did.
        ASSERT_TRUE(waitFor([&] { return labelShot() != first; }, 3000)) << "no tick";
        const QImage before = labelShot();
        focusLabel();
        xdotool({QStringLiteral("key"), QStringLiteral("shift+F5")});
        const QString png = shots + QStringLiteral("E2E_%1.png").arg(attempt, 4, 10, QChar(u'0'));
        QImage snapshot;
        ASSERT_TRUE(
            waitFor([&] { return QFileInfo(png).size() > 0 && snapshot.load(png, "PNG"); }, 5000))
            << "no snapshot " << png.toStdString();
        const QImage after = labelShot();
        if (before != after)
            continue;
        snapshot = snapshot.convertToFormat(QImage::Format_ARGB32);
        const QPoint guess = inkCorner(after, true) - inkCorner(snapshot, false);
        int best = -1;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int m = mismatches(after, snapshot, guess + QPoint(dx, dy));
                if (m >= 0 && (best < 0 || m < best))
                    best = m;
            }
        EXPECT_EQ(best, 0) << "pixels on the screen differ from the renderer's picture";
        compared = true;
    }
    EXPECT_TRUE(compared) << "the clock ticked during every snapshot";
}

TEST_F(LabelPaintE2E, ALabelMappedAgainIsPaintedFromItsPicture) {
    // The minute format: nothing redraws the label while it is away.
    const int s = QTime::currentTime().second();
    if (s >= 50)
        QThread::msleep((61 - s) * 1000);
    startProgram("[General]\r\nPosMain=40|30\r\nMode=1\r\nClckFrmt=1\r\n");
    const QImage before = labelShot();
    const QString id = labelWindow();
    // Unmapped behind the program's back, the window loses its pixels (the compositor gives it
    // a new one when it comes back); mapped again, it only gets an expose.
    xdotool({QStringLiteral("windowunmap"), QStringLiteral("--sync"), id});
    ASSERT_TRUE(waitFor([&] { return labelShot() != before; }, 3000)) << "still shown";
    xdotool({QStringLiteral("windowmap"), QStringLiteral("--sync"), id});
    EXPECT_TRUE(waitFor([&] { return labelShot() == before; }, 3000))
        << "the label was not painted again when it came back";
}

namespace {

QRegion parseRectangles(const QString& lines) {
    QRegion region;
    for (const QString& line : lines.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList n = line.split(u' ');
        if (n.size() == 4)
            region += QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
    }
    return region;
}

// The square cells of `cell` pixels, from the window's corner, that hold a pixel of the label
// on the screen (not the desktop's colour).
QRegion inkCells(const QImage& shot, int cell) {
    QRegion cells;
    for (int top = 0; top < shot.height(); top += cell)
        for (int left = 0; left < shot.width(); left += cell) {
            const QRect square = QRect(left, top, cell, cell).intersected(shot.rect());
            bool ink = false;
            for (int y = square.top(); y <= square.bottom() && !ink; ++y)
                for (int x = square.left(); x <= square.right() && !ink; ++x)
                    ink = shot.pixel(x, y) != XSession::kRootColour;
            if (ink)
                cells += square;
        }
    return cells;
}

qint64 area(const QRegion& region) {
    qint64 sum = 0;
    for (const QRect& r : region)
        sum += qint64(r.width()) * r.height();
    return sum;
}

} // namespace

TEST_F(LabelPaintE2E, AfterClockTicksThePointerIsTakenWhereTheGlyphsAreShownAndNowhereElse) {
    startProgram("[General]\r\nPosMain=0|0\r\nMode=1\r\nClckFrmt=2\r\n");
    // The pointer rests on the hours, where a click may come at any moment.
    const QPoint hours = glyphPoint(true);
    xdotool({QStringLiteral("mousemove"), QString::number(hours.x()), QString::number(hours.y())});
    // Each tick changes the input shape only around the digits that changed: a dozen of them
    // leave it made of such changes.
    for (int tick = 0; tick < 12; ++tick) {
        const QImage shown = labelShot();
        ASSERT_TRUE(waitFor([&] { return labelShot() != shown; }, 3000)) << "no tick";
    }
    bool compared = false;
    for (int attempt = 0; attempt < 4 && !compared; ++attempt) {
        const QImage before = labelShot();
        const QRegion input = parseRectangles(session->run(
            QStringLiteral(QUILLON_XHELPER), {QStringLiteral("inputshape"), labelWindow()}));
        if (labelShot() != before)
            continue;
        const QRegion ink = inkCells(before, 4);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(ink.subtracted(input).isEmpty())
            << "glyph pixels that let clicks through: " << area(ink.subtracted(input));
        // Cells whose ink is too faint to tell from the desktop (the shadow's fringe) are all
        // the shape may hold beyond that; the cells of digits shown before would be far more.
        const qint64 extra = area(input.subtracted(ink));
        EXPECT_LT(extra, area(ink) / 50)
            << "pixels taking clicks without ink: " << extra << " of " << area(ink);
        compared = true;
    }
    EXPECT_TRUE(compared) << "the clock ticked during every look";
}

TEST_F(LabelPaintE2E, ThePointerComingOverWhereADigitWasShownFindsNothingToTakeItThere) {
    startProgram("[General]\r\nPosMain=0|0\r\nMode=1\r\nClckFrmt=2\r\n");
    xdotool({QStringLiteral("mousemove"), QStringLiteral("1200"), QStringLiteral("700")});
    // Cells that held a glyph during a dozen ticks with the pointer far away.
    QRegion shown;
    QImage now = labelShot();
    for (int tick = 0; tick < 12; ++tick) {
        shown += inkCells(now, 4);
        const QImage before = now;
        ASSERT_TRUE(waitFor([&] { return (now = labelShot()) != before; }, 3000)) << "no tick";
    }
    bool checked = false;
    for (int attempt = 0; attempt < 4 && !checked; ++attempt) {
        const QImage shot = labelShot();
        // A cell shown before, with no ink within a cell of it now.
        const QRegion inkNear = [&] {
            QRegion grown;
            for (const QRect& r : inkCells(shot, 4))
                grown += r.adjusted(-4, -4, 4, 4);
            return grown;
        }();
        const QRegion empty = shown.subtracted(inkNear);
        ASSERT_FALSE(empty.isEmpty()) << "every cell shown before shows ink now";
        const QPoint spot = empty.begin()->center();
        const QPoint onScreen = label.topLeft() + spot;
        xdotool({QStringLiteral("mousemove"), QString::number(onScreen.x()),
                 QString::number(onScreen.y())});
        // A hand that comes over the label clicks some hundred milliseconds later at the
        // soonest.
        QThread::msleep(150);
        const QRegion input = parseRectangles(session->run(
            QStringLiteral(QUILLON_XHELPER), {QStringLiteral("inputshape"), labelWindow()}));
        if (labelShot() != shot)
            continue; // a tick came between: its glyphs may have come back there
        EXPECT_FALSE(input.contains(spot))
            << "an empty part at " << spot.x() << "," << spot.y() << " takes the pointer";
        checked = true;
        xdotool({QStringLiteral("mousemove"), QStringLiteral("1200"), QStringLiteral("700")});
    }
    EXPECT_TRUE(checked) << "the clock ticked during every look";
}
