#include "render/pathpaint.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <vector>

#include <atomic>
#include <functional>
#include <thread>

namespace {

QPainterPath glyphOutline(const QString& text, int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath path;
    path.addText(QPointF(5.25, pixelSize * 0.9), font, text);
    path.setFillRule(Qt::WindingFill);
    return path;
}

QImage texture() {
    QImage tile(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x)
            tile.setPixel(x, y, qRgba(40 * x, 50 * y, 200, 90 + 30 * x));
    return tile;
}

// A destination that is not empty, so that the blend with what is already there counts.
QImage background(QSize size, bool empty) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!empty) {
        QPainter p(&image);
        p.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(10, 200, 30, 140));
        p.fillRect(QRect(size.width() / 3, 0, size.width() / 3, size.height() / 2),
                   QColor(250, 20, 90, 255));
    }
    return image;
}

// Runs `paint` while the global pool's only thread is held; true when the paint had to wait for
// that thread, that is when it handed work to the pool.
bool handsWorkToThePool(const std::function<void()>& paint, int holdMs) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int oldMax = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore started, release;
    std::atomic<bool> waited = false;
    pool->start([&] {
        started.release();
        waited = !release.tryAcquire(1, holdMs);
    });
    started.acquire();
    paint();
    release.release();
    pool->waitForDone();
    pool->setMaxThreadCount(oldMax);
    return waited;
}

struct Case {
    const char* name;
    double penWidth; // 0: no stroke
    bool fill;
    bool textureBrush;
    int alpha;
    Qt::PenJoinStyle join;
    QPoint painterShift;
    bool emptyTarget;
};

const Case kCases[] = {
    {"translucent fill", 0, true, false, 100, Qt::MiterJoin, {0, 0}, true},
    {"opaque fill on paint", 0, true, false, 255, Qt::MiterJoin, {0, 0}, false},
    {"border over text", 3.822, false, false, 255, Qt::MiterJoin, {0, 0}, false},
    {"shadow stroke and fill", 7.644, true, false, 100, Qt::MiterJoin, {0, 0}, true},
    {"shadow on paint, bevelled", 7.644, true, false, 100, Qt::BevelJoin, {-11, -3}, false},
    {"wide translucent border", 39.944, false, false, 60, Qt::MiterJoin, {4, 2}, false},
    {"textured fill, moved painter", 0, true, true, 255, Qt::MiterJoin, {-13, -7}, true},
    {"textured shadow on paint", 5, true, true, 255, Qt::BevelJoin, {3, 9}, false},
    {"hairline border", 0.9999, false, false, 180, Qt::MiterJoin, {0, 0}, false},
};

// The paint of a case: its colour (or the texture), as a pen when it strokes.
QBrush paintOf(const Case& c) {
    QColor colour(30, 120, 240);
    colour.setAlpha(c.alpha);
    return c.textureBrush ? QBrush(texture()) : QBrush(colour);
}

QPen penOf(const Case& c) {
    if (c.penWidth <= 0)
        return Qt::NoPen;
    QPen pen(paintOf(c), c.penWidth);
    pen.setJoinStyle(c.join);
    pen.setMiterLimit(10);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

QBrush brushOf(const Case& c) {
    return c.fill ? paintOf(c) : QBrush(Qt::NoBrush);
}

} // namespace

TEST(PathPaintTest, SamePixelsAsStrokeAndFillOfThePainter) {
    const QPainterPath path = glyphOutline(QStringLiteral("08W"), 120);
    const QSize size = path.boundingRect().toAlignedRect().adjusted(0, 0, 60, 60).size();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const QPen pen = penOf(c);
        const QBrush brush = brushOf(c);

        QImage expected = background(size, c.emptyTarget);
        QImage actual = expected.copy();
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(c.painterShift);
            if (pen.style() != Qt::NoPen)
                p.strokePath(path, pen);
            if (c.fill)
                p.fillPath(path, brush);
        }
        {
            QPainter p(&actual);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(c.painterShift);
            PaintPathOnThisThread(p, path, pen, brush);
        }
        ASSERT_EQ(actual.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                differing += actual.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0);
        EXPECT_NE(actual, background(size, c.emptyTarget)) << "something was drawn";
    }
}

TEST(PathPaintTest, LargeGlyphFillsStayOnTheDrawingThread) {
    const QPainterPath path = glyphOutline(QStringLiteral("80"), 300);
    const QSize size = path.boundingRect().toAlignedRect().adjusted(0, 0, 40, 40).size();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    auto painter = [&](auto draw) {
        return [&image, draw] {
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            draw(p);
        };
    };
    QPen pen(QColor(0, 200, 0, 100), 7.644);
    const QBrush brush(QColor(0, 0, 200, 100));
    const QBrush tiles(texture());

    // The engine's own fill of this outline is what goes to the pool; without that there is
    // nothing to keep away from it.
    if (!handsWorkToThePool(painter([&](QPainter& p) { p.fillPath(path, brush); }), 2000))
        GTEST_SKIP() << "this Qt blends large fills on the calling thread";

    EXPECT_FALSE(handsWorkToThePool(
        painter([&](QPainter& p) { PaintPathOnThisThread(p, path, pen, brush); }), 20000));
    EXPECT_FALSE(handsWorkToThePool(
        painter([&](QPainter& p) { PaintPathOnThisThread(p, path, QPen(tiles, 5), tiles); }),
        20000));
}

// A picture both stroked and filled is drawn as two jobs side by side: the stroke alone, then
// the fill drawn on its own and blended on. The pixels must be those of one PaintPathIntoPicture.
TEST(PathPaintTest, FillDrawnApartAndBlendedOnGivesThePixelsOfOnePaint) {
    const QPainterPath path = glyphOutline(QStringLiteral("-2°"), 140);
    for (const Case& c : kCases) {
        if (c.penWidth <= 1 || !c.fill)
            continue;
        SCOPED_TRACE(c.name);
        QColor colour(30, 120, 240);
        colour.setAlpha(c.alpha);
        const QBrush paint = c.textureBrush ? QBrush(texture()) : QBrush(colour);
        QPen pen(paint, c.penWidth);
        pen.setJoinStyle(c.join);
        pen.setMiterLimit(10);
        pen.setCapStyle(Qt::FlatCap);
        ASSERT_TRUE(PaintsOnThisThread(pen, paint));
        const QPainterPath stroke = StrokeOutline(path, pen);
        // Pictures placed at odd places on the surface, one cutting the glyph off.
        for (const QPointF at : {QPointF(0, 0), QPointF(17.375, -4.5), QPointF(-30.25, 11)}) {
            const QRect rect =
                stroke.boundingRect().translated(at).toAlignedRect().adjusted(-1, -1, 1, 1);
            const QPoint origin = rect.topLeft() + c.painterShift;
            QImage whole(rect.size(), QImage::Format_ARGB32_Premultiplied);
            whole.fill(Qt::transparent);
            QImage apart = whole.copy();
            PaintPathIntoPicture(whole, origin, path, at, pen, paint, &stroke);
            PaintPathIntoPicture(apart, origin, path, at, pen, Qt::NoBrush, &stroke);
            const PictureFill fill = FillOfPicture(apart.size(), origin, path, at, paint);
            ASSERT_FALSE(fill.image.isNull());
            BlendOntoPicture(apart, fill);
            EXPECT_EQ(apart, whole) << at.x() << ", " << at.y();
            // The same into a kept buffer that holds the pixels of something else.
            QImage kept(rect.size(), QImage::Format_ARGB32_Premultiplied);
            kept.fill(Qt::transparent);
            PaintPathIntoPicture(kept, origin, path, at, pen, Qt::NoBrush, &stroke);
            std::vector<quint32> buffer(7, 0xff123456);
            for (int round = 0; round < 2; ++round) {
                QImage picture = kept.copy();
                BlendOntoPicture(
                    picture, FillOfPictureInto(buffer, picture.size(), origin, path, at, paint));
                EXPECT_EQ(picture, whole) << "kept buffer, round " << round;
                std::fill(buffer.begin(), buffer.end(), 0xff654321);
            }
            QImage strokeOnly(rect.size(), QImage::Format_ARGB32_Premultiplied);
            strokeOnly.fill(Qt::transparent);
            PaintPathIntoPicture(strokeOnly, origin, path, at, pen, Qt::NoBrush, &stroke);
            EXPECT_NE(strokeOnly, whole) << "the fill shows";
        }
    }
}

// Threads painting side by side paint pictures on a canvas each keeps and copy them out.
// Whatever that canvas held before (a larger glyph, a smaller one, another thread's paint
// order), a picture must get the pixels of the painter's own paint of it, as without the canvas.
TEST(PathPaintTest, PicturesGetThePaintersPixelsWhateverWasPaintedBefore) {
    const int sizes[] = {260, 48, 140, 300, 90};
    auto paintAll = [&](int firstSize) -> int {
        int differing = 0;
        for (int n = 0; n < 5; ++n) {
            const int pixelSize = sizes[(firstSize + n) % 5];
            const QPainterPath path = glyphOutline(QStringLiteral("-4°"), pixelSize);
            for (const Case& c : kCases) {
                const QPen pen = penOf(c);
                const QBrush brush = brushOf(c);
                const QPointF at(3.5 + c.painterShift.x(), -1.25 + c.painterShift.y());
                const QRect rect =
                    path.boundingRect().translated(at).toAlignedRect().adjusted(-20, -20, 20, 20);
                const QPoint origin = rect.topLeft();
                QImage expected = background(rect.size(), c.emptyTarget);
                QImage actual = expected.copy();
                {
                    QPainter p(&expected);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.translate(-origin);
                    PaintPathOnThisThread(p, path.translated(at), pen, brush);
                }
                PaintPathIntoPicture(actual, origin, path, at, pen, brush, nullptr, c.emptyTarget);
                if (actual != expected) {
                    ADD_FAILURE() << c.name << " at " << pixelSize << " px";
                    ++differing;
                }
            }
        }
        return differing;
    };
    EXPECT_EQ(paintAll(0), 0) << "without the canvas";
    PaintOnKeptCanvas(true);
    EXPECT_EQ(paintAll(1), 0);
    int onThread = -1;
    std::thread([&] {
        PaintOnKeptCanvas(true);
        onThread = paintAll(2);
    }).join();
    EXPECT_EQ(onThread, 0);
    ReleaseScratchPicture();
    EXPECT_EQ(paintAll(4), 0);
    PaintOnKeptCanvas(false);
}
