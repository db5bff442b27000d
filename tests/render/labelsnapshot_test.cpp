/*
 * Follows a drawn label to a PNG on disk, and checks the graphics start-up behind it. The crop
 * tests find the visible part of a picture, the snapshot tests cut it out, scale its alpha and
 * write it under a name asked from the target, and the redraw tests run the whole path from a
 * style. Saver counts the beeps and the names asked for, so a test sees what was tried as well as
 * what was written. The start-up failure switch is global, so the test that sets it has to clear
 * it.
 */
#include "render/graphics.h"
#include "render/labelredraw.h"
#include "render/labelsnapshot.h"

#include "tests/support/messagerecorder.h"
#include "tests/support/tempfolder.h"

#include <QFileInfo>
#include <QImageReader>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// QImage leaves new pixels uninitialised; without the fill, stray alpha would count as content and
// spoil the crop.
QImage surface(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

struct Saver {
    TempFolder dir;
    int beeps = 0;
    int names = 0;
    // The callbacks capture this, so the Saver must outlive the target and stay where it is. Names
    // count up from shot1.png, one step for each name asked for, even if it is never written.
    SnapshotTarget target() {
        return {dir.path(), [this] { return QStringLiteral("shot%1.png").arg(++names); },
                [this] { ++beeps; }};
    }
};

} // namespace

// The crop reaches 3 pixels before the first visible pixel and ends 3 past the last, the end not
// included. A pixel at x = 10 gives 7 up to 13, a width of 6; at x = 98 the end 101 is cut to 100,
// so 95 up to 100 leaves 5.
TEST(SnapshotCropTest, MarginsAndClipping) {
    struct Case {
        QPoint pixel;
        SnapshotCrop crop;
    };
    const Case cases[] = {
        {{10, 20}, {7, 17, 6, 6}},
        {{0, 0}, {0, 0, 3, 3}},     // touching the top-left edge
        {{98, 48}, {95, 45, 5, 5}}, // last column Wi - 2 gives x1 = Wi
        {{99, 49}, {96, 46, 4, 4}},
    };
    for (const Case& c : cases) {
        QImage image = surface(100, 50);
        image.setPixel(c.pixel, qRgba(0, 0, 0, 1));
        EXPECT_EQ(FindSnapshotCrop(image, 100, 50), c.crop) << c.pixel.x() << "," << c.pixel.y();
    }
    // Two pixels at opposite corners of the box: left 20 - 3 = 17 and top 10 - 3 = 7, right 60 + 3
    // = 63 and bottom 30 + 3 = 33, so the size is 46 by 26.
    QImage two = surface(100, 50);
    two.setPixel(20, 30, 0xFF000000);
    two.setPixel(60, 10, 0xFF000000);
    EXPECT_EQ(FindSnapshotCrop(two, 100, 50), (SnapshotCrop{17, 7, 46, 26}));
}

TEST(SnapshotCropTest, OnlyAlphaDecidesWhatIsContent) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(qRgba(255, 255, 255, 0)); // white but fully transparent
    EXPECT_TRUE(FindSnapshotCrop(image, 40, 40).isEmpty());
    image.setPixel(5, 6, qRgba(0, 0, 0, 1));
    EXPECT_EQ(FindSnapshotCrop(image, 40, 40), (SnapshotCrop{2, 3, 6, 6}));
}

TEST(SnapshotTest, SinglePixelIsSavedCroppedAsRgbaPng) {
    Saver saver;
    QImage image = surface(100, 50);
    image.setPixel(10, 20, 0xFF102030);
    const SnapshotResult result = SaveLabelSnapshot(image, 100, 50, 0, saver.target());
    EXPECT_TRUE(result.saved());
    const QString path = result.path;
    EXPECT_EQ(path, saver.dir.file(QStringLiteral("shot1.png")));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "png");
    const QImage back = reader.read();
    // The crop starts at (7, 17), so the pixel drawn at (10, 20) is found at (3, 3) of the 6 by 6
    // file.
    ASSERT_EQ(back.size(), QSize(6, 6));
    EXPECT_TRUE(back.hasAlphaChannel());
    EXPECT_EQ(back.pixel(3, 3), 0xFF102030u);
    EXPECT_EQ(qAlpha(back.pixel(0, 0)), 0);
    EXPECT_EQ(saver.beeps, 0);
}

// The last argument of SnapshotPicture is a transparency: 210 leaves 255 - 210 = 45 of 255. Opaque
// red gets alpha 45, and blue of alpha 128 gets 128 * 45 / 255 = 22.6, rounded to 23.
TEST(SnapshotTest, AlphaFactorOfOverallTransparency) {
    QImage image = surface(20, 20);
    image.setPixel(5, 5, 0xFFFF0000);
    // The surface holds premultiplied colours, so half-clear blue has to be stored with its blue
    // already scaled to 128; the picture handed back holds it straight again, as 255.
    image.setPixel(6, 5, qPremultiply(qRgba(0, 0, 255, 128)));
    const SnapshotCrop crop = FindSnapshotCrop(image, 20, 20);
    QImage same = SnapshotPicture(image, crop, 0);
    EXPECT_EQ(same.pixel(3, 3), 0xFFFF0000u);
    EXPECT_EQ(qAlpha(same.pixel(4, 3)), 128);
    QImage faint = SnapshotPicture(image, crop, 210);
    EXPECT_EQ(faint.pixel(3, 3), qRgba(255, 0, 0, 45));
    EXPECT_EQ(qAlpha(faint.pixel(4, 3)), 23);
    EXPECT_EQ(qBlue(faint.pixel(4, 3)), 255) << "colours stay straight, only alpha is scaled";
}

// With nothing visible the save ends before a name is asked for, so the numbering has no gap; the
// beep is the only sign to the user.
TEST(SnapshotTest, EmptyLabelBeepsAndConsumesNoName) {
    Saver saver;
    const SnapshotResult result = SaveLabelSnapshot(surface(50, 50), 50, 50, 0, saver.target());
    EXPECT_EQ(result.status, SnapshotResult::Status::NotAttempted);
    EXPECT_TRUE(result.path.isEmpty());
    EXPECT_EQ(saver.beeps, 1);
    EXPECT_EQ(saver.names, 0);
    EXPECT_TRUE(QDir(saver.dir.path()).entryList(QDir::Files).isEmpty());
}

// The name is taken before the folder is found missing, so the result still tells the full path
// that was tried. The folder is not created. The error text says that the folder was not found.
TEST(SnapshotTest, AMissingFolderIsAFailureWithItsReason) {
    Saver saver;
    SnapshotTarget target = saver.target();
    target.folder = saver.dir.path() + QStringLiteral("gone/");
    QImage image = surface(10, 10);
    image.setPixel(1, 1, 0xFF000000);
    const SnapshotResult result = SaveLabelSnapshot(image, 10, 10, 0, target);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.path, target.folder + QStringLiteral("shot1.png"));
    EXPECT_EQ(result.error, QStringLiteral("Папка не найдена."));
    EXPECT_EQ(saver.names, 1) << "the numbering has advanced";
    EXPECT_FALSE(QFileInfo::exists(target.folder));
}

// Counted names pass over every name that exists, whatever it is, and never open it: a FIFO
// would block the program, a link would make another file the picture.
TEST(SnapshotTest, CountedNamesPassOverWhateverHasTheName) {
    Saver saver;
    const TempFolder& dir = saver.dir;
    dir.write("victim.txt", "victim");
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::mkfifo((folder + "shot1.png").constData(), 0644), 0);
    ASSERT_EQ(::symlink((folder + "victim.txt").constData(), (folder + "shot2.png").constData()),
              0);
    // A link to nothing has to count as taken too, though an existence check that follows links
    // would report no file there.
    ASSERT_EQ(::symlink((folder + "nowhere").constData(), (folder + "shot3.png").constData()), 0);
    dir.write("shot4.png", "an earlier snapshot");
    SnapshotTarget target = saver.target();
    target.newNamesOnly = true;
    QImage image = surface(10, 10);
    image.setPixel(1, 1, 0xFF000000);
    const SnapshotResult result = SaveLabelSnapshot(image, 10, 10, 0, target);
    ASSERT_TRUE(result.saved()) << result.error.toStdString();
    EXPECT_EQ(result.path, dir.file(QStringLiteral("shot5.png")));
    EXPECT_EQ(saver.names, 5);
    EXPECT_FALSE(QImage(result.path).isNull());
    EXPECT_EQ(dir.read("victim.txt"), "victim");
    EXPECT_EQ(dir.read("shot4.png"), "an earlier snapshot");
    EXPECT_TRUE(QFileInfo(dir.file("shot1.png")).exists());
    EXPECT_TRUE(QFileInfo(dir.file("shot3.png")).isSymLink());
}

// A name that is the same every time (fixed or dated) is replaced: a link there is replaced
// by the picture, its target is not written.
TEST(SnapshotTest, ARepeatedNameReplacesALinkWithoutFollowingIt) {
    Saver saver;
    const TempFolder& dir = saver.dir;
    dir.write("victim.txt", "victim");
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::symlink((folder + "victim.txt").constData(), (folder + "fixed.png").constData()),
              0);
    SnapshotTarget target = saver.target();
    target.nextName = [] { return QStringLiteral("fixed.png"); };
    QImage image = surface(10, 10);
    image.setPixel(1, 1, 0xFF000000);
    const SnapshotResult result = SaveLabelSnapshot(image, 10, 10, 0, target);
    ASSERT_TRUE(result.saved()) << result.error.toStdString();
    EXPECT_FALSE(QFileInfo(dir.file("fixed.png")).isSymLink());
    EXPECT_FALSE(QImage(dir.file("fixed.png")).isNull());
    EXPECT_EQ(dir.read("victim.txt"), "victim");
    // The full listing, hidden entries included, shows that no temporary file stays behind after
    // the replacement.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"fixed.png", "victim.txt"}));
}

// With every counted name taken the snapshot fails, after trying each once.
TEST(SnapshotTest, AllNamesTakenIsAFailure) {
    // nextName gives the same taken name each time, so only the limit on tries can end the search.
    // The error text says that all file names are already taken.
    Saver saver;
    SnapshotTarget target = saver.target();
    target.newNamesOnly = true;
    target.nextName = [&] {
        ++saver.names;
        return QStringLiteral("taken.png");
    };
    saver.dir.write("taken.png", "old");
    QImage image = surface(10, 10);
    image.setPixel(1, 1, 0xFF000000);
    const SnapshotResult result = SaveLabelSnapshot(image, 10, 10, 0, target);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.error, QStringLiteral("Все имена файлов уже заняты."));
    EXPECT_EQ(saver.names, kMaxSnapshotNameTries);
    EXPECT_EQ(saver.dir.read("taken.png"), "old");
    EXPECT_EQ(
        QDir(saver.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"taken.png"});
}

TEST(SnapshotTest, EncoderLookupIgnoresCase) {
    EXPECT_TRUE(FindEncoder(QStringLiteral("IMAGE/PNG")));
    EXPECT_FALSE(FindEncoder(QStringLiteral("image/x-quillon")));
}

TEST(RedrawLabelTest, SnapshotWritesTheCroppedLabelAndShowsNothing) {
    Saver saver;
    LabelStyle style;
    style.labelText = QStringLiteral("+5°");
    style.overallTransparency = 210;
    LabelRenderer renderer;
    RenderContext context;
    context.progMode = 1;
    // As a snapshot the redraw returns no picture for the screen, only the saved file. The overall
    // transparency is worked into the file's alpha, the same 45 that LabelWindowAlpha gives for
    // the window.
    const RedrawOutcome out = RedrawLabel(true, style, context, renderer, saver.target());
    EXPECT_TRUE(out.started);
    EXPECT_TRUE(out.image.isNull());
    EXPECT_TRUE(out.clockDrawn);
    EXPECT_TRUE(out.snapshot.saved());
    const QImage back(out.snapshot.path);
    ASSERT_FALSE(back.isNull());
    EXPECT_LT(back.width(), out.metrics.size.width());
    int maxAlpha = 0;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x)
            maxAlpha = std::max(maxAlpha, qAlpha(back.pixel(x, y)));
    EXPECT_EQ(maxAlpha, 45) << "opaque text pixels carry 255 - 210";
    EXPECT_EQ(LabelWindowAlpha(style), 45);
}

TEST(RedrawLabelTest, ScreenRedrawReturnsThePictureAndKeepsTheFontName) {
    LabelStyle style;
    style.labelText = QStringLiteral("+5°");
    LabelRenderer renderer;
    const RedrawOutcome out = RedrawLabel(false, style, {}, renderer);
    EXPECT_TRUE(out.started);
    EXPECT_EQ(out.image.size(), out.metrics.size);
    EXPECT_FALSE(out.clockDrawn);
    EXPECT_EQ(style.fontName, "Arial"); // drawn by Liberation Sans, the name stays
}

TEST(GraphicsTest, FailedStartIsToldAndStopsTheRedraw) {
    MessageRecorder messages;
    SetGraphicsStartupFailureForTesting(true);
    LabelStyle style;
    LabelRenderer renderer;
    const RedrawOutcome out = RedrawLabel(false, style, {}, renderer);
    int errors = 0;
    cGdiPlus gdi([&](int status, const QString&) { errors += status != 0; });
    // Cleared before the checks: a failing ASSERT leaves the test at once, and the switch would
    // stay on for the tests after it. Both the redraw and gdi have met the failure by now.
    SetGraphicsStartupFailureForTesting(false);
    EXPECT_FALSE(out.started);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Error loading GDI+!");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_FALSE(gdi.isStarted());
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(StartGraphics());
}

TEST(GraphicsTest, ErrorTexts) {
    EXPECT_EQ(cGdiPlus::GdiErrorString(0), "Unknown GDI+ Error");
    EXPECT_EQ(cGdiPlus::GdiErrorString(21), "Unknown GDI+ Error");
    EXPECT_EQ(cGdiPlus::GdiErrorString(1), "Generic Error");
    EXPECT_EQ(cGdiPlus::GdiErrorString(13), "Unknown Image Format");
    EXPECT_EQ(cGdiPlus::GdiErrorString(20), "Property Not Supported");
}

TEST(GraphicsTest, PictureOfAFileOverTheBackground) {
    TempFolder dir;
    dir.write("junk.png", "not an image");
    QImage half(4, 4, QImage::Format_ARGB32);
    half.fill(qRgba(255, 0, 0, 0));
    half.save(dir.file(QStringLiteral("clear.png")));
    std::vector<int> errors;
    cGdiPlus gdi([&](int status, const QString&) { errors.push_back(status); });
    EXPECT_TRUE(gdi.isStarted());
    EXPECT_TRUE(gdi.FilenameToIPicture(dir.file(QStringLiteral("junk.png")), 0).isNull());
    EXPECT_TRUE(gdi.FilenameToIPicture(dir.file(QStringLiteral("none.png")), 0).isNull());
    const QImage picture = gdi.FilenameToIPicture(dir.file(QStringLiteral("clear.png")), 0xFF0000);
    ASSERT_EQ(picture.size(), QSize(4, 4));
    EXPECT_EQ(picture.pixel(1, 1), 0xFF0000FFu) << "blue background 0x00BBGGRR shows through";
    // In call order: 13 for the file that is not an image, 10 for the missing one. The picture
    // that loads adds no entry.
    EXPECT_EQ(errors, (std::vector<int>{13, 10}));
}
