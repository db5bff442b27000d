/*
 * Checks the texture gallery, from the layout arithmetic up to the object that lists files, reads
 * thumbnails and puts a picked texture into a label style. The fixture gives the gallery two
 * temporary folders and shares one style with it, so a pick can be read back from that style.
 * Build fills the list at once while the thumbnails arrive later through the event loop, so a test
 * that looks at a gallery's pixels calls waitForThumbnails between Build and its checks. Layout
 * numbers are in twips, 15 to a pixel.
 */
#include "editor/texturegallery.h"

#include "platform/cp1251.h"
#include "render/labelstyle.h"
#include "render/texturepaint.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testapplication.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The buffer writes straight into `bytes`, so the array is complete as soon as save returns.
QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The default 40 by 40 is larger than the 34 pixel thumbnail box, so such a picture leaves no
// white margin; tests that want the margin pass a smaller size.
QByteArray solidPng(QColor colour, QSize size = {40, 40}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return png(image);
}

// Columns and rows both advance by 540 twips, a 510 thumbnail and a gap of 30, starting at 15.
// Index 7 is column 2 of row 1: 15 + 2 * 540 = 1095 across and 15 + 540 = 555 down.
TEST(TextureGalleryLayoutTest, TwelveThumbnailsFiveToARow) {
    const TextureGalleryLayout layout = LayOutThumbnails(12);
    const std::vector<QPoint> expected = {
        {15, 15},   {555, 15},   {1095, 15},  {1635, 15},  {2175, 15}, {15, 555},
        {555, 555}, {1095, 555}, {1635, 555}, {2175, 555}, {15, 1095}, {555, 1095},
    };
    EXPECT_EQ(layout.positions, expected);
    // The top of the last row, one thumbnail and one closing gap: 1635 in all, well under the 2955
    // that show without a scroll bar.
    EXPECT_EQ(layout.innerHeight, 1095 + 510 + 30);
    EXPECT_FALSE(GalleryScrollBar(layout.innerHeight).visible);
}

// The fifth column starts at 2175 and ends at 2175 + 510 = 2685, so a width of 2684 misses it by
// one twip. Index 3 is then the last of its row and index 4 opens the next.
TEST(TextureGalleryLayoutTest, OneTwipNarrowerGivesFourToARow) {
    TextureGalleryGeometry g;
    g.innerWidth = 2684;
    const TextureGalleryLayout layout = LayOutThumbnails(5, g);
    EXPECT_EQ(layout.positions[3], QPoint(1635, 15));
    EXPECT_EQ(layout.positions[4], QPoint(15, 555));
}

// The count matters only through its rows: 27 thumbnails need six rows just as 30 do, and so give
// the same maximum of 30.
TEST(TextureGalleryLayoutTest, ScrollBarOnlyWhenTheThumbnailsDoNotFit) {
    struct Case {
        int count;
        bool visible;
        int maximum;
    };
    // 25 thumbnails: five rows, 15 + 4 * 540 + 510 + 30 = 2715, fits in 2955.
    // 30: six rows, 3255 high, (3255 - 2955) / 10 = 30.
    // 40: eight rows, 4335 high, 138.
    const Case cases[] = {{0, false, 0},  {1, false, 0},   {25, false, 0},
                          {30, true, 30}, {40, true, 138}, {27, true, 30}};
    for (const Case& c : cases) {
        const TextureGalleryScroll s = GalleryScrollBar(LayOutThumbnails(c.count).innerHeight);
        EXPECT_EQ(s.visible, c.visible) << c.count;
        EXPECT_EQ(s.maximum, c.maximum) << c.count;
        if (s.visible) {
            // The large step agrees with the visible height in scroll units, 2955 / 10 cut to 295.
            // Both steps are checked just for a bar that shows.
            EXPECT_EQ(s.largeStep, 295);
            EXPECT_EQ(s.smallStep, 19);
        }
    }
    // No thumbnails means no height at all, not the margin and gap that a first row would bring.
    EXPECT_EQ(LayOutThumbnails(0).innerHeight, 0);
}

// The marked pixels sit on both sides of the box edge. Column 33 is the last one inside and must
// still be blue at the top; if the yellow of column 34 turned up there, the texture would have
// been shifted or scaled instead of cut.
TEST(TextureThumbnailTest, CutFromTheTopLeftAtItsOwnSizeOverWhite) {
    widgetTestApp();
    QImage texture(100, 60, QImage::Format_ARGB32);
    texture.fill(QColor(0, 0, 255));
    texture.setPixel(0, 0, qRgb(255, 0, 0));
    texture.setPixel(33, 33, qRgb(0, 255, 0));
    texture.setPixel(34, 0, qRgb(255, 255, 0)); // beyond the box
    texture.setPixel(5, 5, qRgba(0, 0, 0, 0));  // transparent
    const QImage t = TextureThumbnail(texture, 34);
    ASSERT_EQ(t.size(), QSize(34, 34));
    EXPECT_EQ(t.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(t.pixel(33, 33), qRgb(0, 255, 0));
    EXPECT_EQ(t.pixel(33, 0), qRgb(0, 0, 255));
    EXPECT_EQ(t.pixel(5, 5), qRgb(255, 255, 255));

    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(Qt::black);
    // At ratio 2 the box is 34 * 2 = 68 device pixels wide, but the texture keeps one device pixel
    // for each of its own: black ends at column 9 and white begins at column 10.
    const QImage s = TextureThumbnail(small, 34, 2); // sharp at 200 %
    ASSERT_EQ(s.size(), QSize(68, 68));
    EXPECT_EQ(s.devicePixelRatio(), 2);
    EXPECT_EQ(s.pixel(9, 9), qRgb(0, 0, 0));
    EXPECT_EQ(s.pixel(10, 0), qRgb(255, 255, 255));
    EXPECT_TRUE(TextureThumbnail(QImage(), 34).isNull());
}

// Runs the event loop until the gallery's thumbnails have all arrived, at most `limit`.
bool waitForThumbnails(TextureGallery& gallery,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // With nothing pending, thumbnailsDone may already have been raised, and the loop below would
    // then sit until the time limit.
    if (!gallery.thumbnailsPending())
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&gallery, &TextureGallery::thumbnailsDone, &loop, &QEventLoop::quit);
    timeout.start(limit);
    loop.exec();
    // Either signal ends the loop, so the answer comes from the gallery's state and not from which
    // of them fired: a timeout with thumbnails still missing gives false.
    return !gallery.thumbnailsPending();
}

// The gallery is constructed on `style` and a successful pick writes there, so tests change the
// style before a pick and inspect it afterwards. `redraws` counts the calls of the redraw
// callback, which shows whether a refused pick left the drawing alone.
class TextureGalleryTest : public ::testing::Test {
protected:
    TextureGalleryTest() : gallery(style) {
        widgetTestApp();
        QDir().mkpath(dir.file("Texture"));
        QDir().mkpath(dir.file("Shared"));
        gallery.setTextureFolders({dir.file("Texture/"), dir.file("Shared/")});
        gallery.setRedraw([this] { ++redraws; });
    }
    // The folder and the name are simply joined, so `folder` has to end with a slash. Adding a
    // name again replaces the file's bytes, which the test of a file changed on disk depends on.
    void add(const QString& name, const QByteArray& bytes, const char* folder = "Texture/") {
        dir.write(folder + name, bytes);
    }

    // Order matters here: members are destroyed from the last to the first, so the gallery goes
    // while its style and its folder still exist.
    TempFolder dir;
    LabelStyle style;
    TextureGallery gallery;
    int redraws = 0;
};

// Twelve of the thirteen entries become cells: ten pictures, a text file and a picture that is too
// wide. The two bad files keep their places in the grid but cannot be picked, while the folder
// gets no cell.
TEST_F(TextureGalleryTest, TwelveFilesWithTwoUnusableCells) {
    const QStringList colours = {"Amber", "Birch", "Cedar", "Denim", "Ebony",
                                 "Fern",  "Gold",  "Hazel", "Iris",  "Jade"};
    // Each picture has its own hue, 30 degrees from the next, so a thumbnail that landed in the
    // wrong cell would show. At 20 by 20 they also leave part of the 34 pixel box white.
    for (int i = 0; i < colours.size(); ++i)
        add(colours[i] + ".png", solidPng(QColor::fromHsv(i * 30, 200, 200), {20, 20}));
    add("Kelp.txt", "not a picture at all");
    add("Lime.png", solidPng(Qt::green, {8193, 2})); // over the renderer's pixel limit
    QDir().mkpath(dir.file("Texture/Moss.png"));     // a folder is no texture

    std::vector<int> progress;
    gallery.Build([&](int p) { progress.push_back(p); });
    ASSERT_TRUE(waitForThumbnails(gallery));

    ASSERT_EQ(gallery.count(), 12);
    const std::vector<QPoint> positions = LayOutThumbnails(12).positions;
    for (int i = 0; i < 12; ++i) {
        const TextureGallery::Cell& c = gallery.cell(i);
        EXPECT_EQ(c.topLeft, positions[i]);
        // The cells are in name order, which puts the ten colours at 0 to 9, Kelp.txt at 10 and
        // Lime.png at 11.
        const bool image = i < 10;
        EXPECT_EQ(c.usable, image) << c.name.toStdString();
        EXPECT_EQ(c.thumbnail.isNull(), !image) << c.name.toStdString();
        if (image) {
            EXPECT_EQ(c.thumbnail.size(), QSize(34, 34));
            EXPECT_EQ(c.thumbnail.pixel(0, 0), QColor::fromHsv(i * 30, 200, 200).rgb());
            EXPECT_EQ(c.thumbnail.pixel(19, 19), QColor::fromHsv(i * 30, 200, 200).rgb());
            EXPECT_EQ(c.thumbnail.pixel(20, 20), qRgb(255, 255, 255)); // beyond the texture
        }
    }
    // The number in the tool tip counts from one, so cell 2 reads "(3)".
    EXPECT_EQ(gallery.cell(2).toolTip, QStringLiteral("(3) Cedar.png"));
    EXPECT_EQ(gallery.cell(10).toolTip, QStringLiteral("(11) Kelp.txt"));
    EXPECT_EQ(gallery.innerSize(), QSize(2685, 1635));
    EXPECT_FALSE(gallery.scrollBar().visible);
    // At least one step must be reported between the opening 5 and the closing 100, and the values
    // may never fall.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 5);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // Texture filling is on, as in the tests whose picks succeed, so the cell itself is what gets
    // refused. Index 12 is one past the last cell.
    style.text.fillMode = FillMode::Texture;
    const LabelStyle before = style;
    EXPECT_FALSE(gallery.picTexturePressed(10));
    EXPECT_FALSE(gallery.picTexturePressed(11));
    EXPECT_FALSE(gallery.picTexturePressed(12));
    EXPECT_EQ(style, before);
    EXPECT_EQ(redraws, 0);
}

// A pick reads the file again instead of using what Build saw, and writes to the element chosen by
// setCurrentElement: 2 reaches the shadow, and the text keeps its defaults. Cells are sorted by
// name across both folders, so Stone.png from the second comes before Wood.png from the first.
TEST_F(TextureGalleryTest, PickingReloadsTheBytesOfTheCurrentElement) {
    add("Wood.png", solidPng(QColor(120, 80, 40)));
    add("Stone.png", solidPng(QColor(90, 90, 90)), "Shared/");
    gallery.Build();
    ASSERT_EQ(gallery.count(), 2);
    EXPECT_EQ(gallery.cell(0).name, QStringLiteral("Stone.png"));

    style.shadow.fillMode = FillMode::Texture;
    gallery.setCurrentElement(2);
    // No wait is needed before this pick, since a cell can be picked before its thumbnail has
    // arrived.
    EXPECT_TRUE(gallery.picTexturePressed(1));
    EXPECT_EQ(style.shadow.textureFile, QStringLiteral("Wood.png"));
    EXPECT_EQ(style.shadow.textureData, dir.read("Texture/Wood.png"));
    EXPECT_EQ(DecodeTexture(style.shadow.textureData).pixel(0, 0), qRgb(120, 80, 40));
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(gallery.picTexturePressed(0));
    EXPECT_EQ(style.shadow.textureData, dir.read("Shared/Stone.png"));
    EXPECT_EQ(style.text.textureFile, LabelStyle().text.textureFile);

    // The file changed on disk since the gallery was built: the pick takes the new bytes.
    add("Wood.png", solidPng(QColor(1, 2, 3)));
    gallery.picTexturePressed(1);
    EXPECT_EQ(DecodeTexture(style.shadow.textureData).pixel(0, 0), qRgb(1, 2, 3));
}

// An empty folder, a missing one and an empty list of folders end alike: no cells, progress going
// straight from 5 to 100, and a refused pick even at index 0.
TEST_F(TextureGalleryTest, EmptyOrMissingFolderGivesAnEmptyGallery) {
    for (const QStringList& folders :
         {QStringList{dir.file("Texture/")}, QStringList{dir.file("Nowhere/")}, QStringList{}}) {
        gallery.setTextureFolders(folders);
        std::vector<int> progress;
        gallery.Build([&](int p) { progress.push_back(p); });
        EXPECT_EQ(gallery.count(), 0);
        EXPECT_FALSE(gallery.scrollBar().visible);
        EXPECT_EQ(progress, (std::vector<int>{5, 100}));
        EXPECT_FALSE(gallery.picTexturePressed(0));
    }
}

TEST_F(TextureGalleryTest, ManyTexturesScrollAndTheFrameMovesByTenTwipsAUnit) {
    for (int i = 0; i < 30; ++i)
        add(QStringLiteral("T%1.png").arg(i, 2, 10, QLatin1Char('0')), solidPng(Qt::gray, {4, 4}));
    gallery.Build();
    const TextureGalleryScroll s = gallery.scrollBar();
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.maximum, 30);
    // A scroll unit is ten twips, so the end of the bar at 30 moves the frame up by 300 twips,
    // which is 300 / 15 = 20 pixels. By the same ratio a 510 twip thumbnail is the 34 pixel box.
    EXPECT_EQ(gallery.galleryTop(s.maximum), -300);
    EXPECT_EQ(TwipsToPixels(gallery.galleryTop(s.maximum)), -20);
    EXPECT_EQ(TwipsToPixels(510), 34);
}

TEST_F(TextureGalleryTest, TheGalleryIsBuiltAtOnceAndItsThumbnailsArriveAfterwards) {
    // Large pictures, which a decode of their own size would make slow to open; a picture
    // whose header is right but whose pixels are cut off; a small one.
    add("Big.png", solidPng(QColor(200, 30, 30), {3000, 2000}));
    add("Tall.png", solidPng(QColor(30, 200, 30), {600, 2400}));
    add("Small.png", solidPng(QColor(30, 30, 200), {10, 10}));
    // A busy pattern compresses badly, so half of the PNG still holds the whole header and yet
    // lacks a good part of the pixels.
    QImage noise(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
    const QByteArray whole = png(noise);
    add("Cut.png", whole.left(whole.size() / 2));
    std::vector<int> arrived;
    QObject::connect(&gallery, &TextureGallery::thumbnailReady,
                     [&](int i) { arrived.push_back(i); });

    gallery.Build();
    // Nothing was decoded for the thumbnails yet: they arrive through the event loop.
    ASSERT_EQ(gallery.count(), 4);
    EXPECT_TRUE(gallery.thumbnailsPending());
    for (int i = 0; i < gallery.count(); ++i) {
        EXPECT_TRUE(gallery.cell(i).thumbnail.isNull()) << i;
        EXPECT_TRUE(gallery.cell(i).usable) << i; // the headers are fine
    }
    ASSERT_TRUE(waitForThumbnails(gallery));
    // The order of arrival is left open; what counts is that each cell reports exactly once, the
    // cut-off picture included.
    std::sort(arrived.begin(), arrived.end());
    EXPECT_EQ(arrived, (std::vector<int>{0, 1, 2, 3}));

    // Big.png, Cut.png, Small.png, Tall.png.
    const TextureGallery::Cell& big = gallery.cell(0);
    ASSERT_EQ(big.thumbnail.size(), QSize(34, 34));
    // Scaled, so the whole box is the picture's colour (not the white beyond a cut-off corner).
    EXPECT_EQ(big.thumbnail.pixel(33, 33), qRgb(200, 30, 30));
    // The header made this cell usable after Build; the failed decode then takes that back, and
    // picking it is refused from there on.
    const TextureGallery::Cell& cut = gallery.cell(1);
    EXPECT_TRUE(cut.thumbnail.isNull());
    EXPECT_FALSE(cut.usable);
    EXPECT_FALSE(gallery.picTexturePressed(1));
    const TextureGallery::Cell& small = gallery.cell(2);
    EXPECT_EQ(small.thumbnail.pixel(9, 9), qRgb(30, 30, 200));
    EXPECT_EQ(small.thumbnail.pixel(10, 10), qRgb(255, 255, 255)); // its own size, not scaled up
    EXPECT_EQ(gallery.cell(3).thumbnail.pixel(33, 33), qRgb(30, 200, 30));
}

TEST_F(TextureGalleryTest, AGalleryGoneOrBuiltAgainWhileReadingStaysWhole) {
    for (int i = 0; i < 6; ++i)
        add(QStringLiteral("P%1.png").arg(i), solidPng(Qt::gray, {1500, 1500}));
    {
        // This style is declared before the gallery built on it and so outlives it. The block ends
        // with thumbnails still pending, which makes the destructor run in the middle of the
        // reading.
        LabelStyle other;
        TextureGallery leaving(other);
        leaving.setTextureFolders({dir.file("Texture/")});
        leaving.Build();
        EXPECT_TRUE(leaving.thumbnailsPending());
    } // waits for the file at hand only
    gallery.Build();
    gallery.Build(); // the first Build's thumbnails must not land in the second's cells
    ASSERT_TRUE(waitForThumbnails(gallery));
    for (int i = 0; i < gallery.count(); ++i)
        EXPECT_EQ(gallery.cell(i).thumbnail.pixel(0, 0), QColor(Qt::gray).rgb()) << i;
}

// A file that is too wide, is no picture or does not exist gives a null image, so a caller has one
// result to test for. A good one fills the box in device pixels, 34 * 2 = 68, up to its far
// corner.
TEST(ReadTextureThumbnailTest, OnlyUsableFilesGiveAThumbnailAtTheScreensScale) {
    TempFolder dir;
    dir.write("wide.png", solidPng(Qt::red, {8193, 2}));
    dir.write("text.png", "not a picture");
    dir.write("photo.png", solidPng(Qt::blue, {900, 300}));
    EXPECT_TRUE(ReadTextureThumbnail(dir.file("wide.png"), 34).isNull());
    EXPECT_TRUE(ReadTextureThumbnail(dir.file("text.png"), 34).isNull());
    EXPECT_TRUE(ReadTextureThumbnail(dir.file("missing.png"), 34).isNull());
    const QImage sharp = ReadTextureThumbnail(dir.file("photo.png"), 34, 2);
    ASSERT_EQ(sharp.size(), QSize(68, 68));
    EXPECT_EQ(sharp.devicePixelRatio(), 2);
    EXPECT_EQ(sharp.pixel(67, 67), QColor(Qt::blue).rgb());
}

TEST_F(TextureGalleryTest, NamesThatAreNotUtf8AreListedAndPickedAndOnesThatCannotBeStoredAreNot) {
    // An archive from the Windows program unpacks its names as Windows-1251 bytes; a desktop
    // user may name a file in letters that Windows-1251 lacks.
    const QString oak = QStringLiteral("Дуб.png");
    const QString han = QStringLiteral("漢字.png");
    // The path is put together as bytes because the name on disk must be Windows-1251: seven bytes
    // for "Дуб.png", where UTF-8 would take ten.
    const QByteArray folder = QFile::encodeName(dir.file("Texture/"));
    const QByteArray oakBytes = solidPng(QColor(120, 80, 40));
    // A destructor does the removal because a failed ASSERT leaves the test early, and the file
    // has to go on that path too.
    struct Raw {
        QByteArray path;
        ~Raw() { ::unlink(path.constData()); } // a name the temporary folder cannot remove
    } raw{folder + toCp1251(oak)};
    const int fd = ::open(raw.path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, oakBytes.constData(), size_t(oakBytes.size())), oakBytes.size());
    ::close(fd);
    add(han, solidPng(QColor(10, 20, 30)));

    gallery.Build();
    ASSERT_TRUE(waitForThumbnails(gallery));
    ASSERT_EQ(gallery.count(), 2);
    const TextureGallery::Cell& oakCell = gallery.cell(0);
    const TextureGallery::Cell& hanCell = gallery.cell(1);
    EXPECT_EQ(oakCell.name, oak);
    EXPECT_TRUE(oakCell.usable);
    EXPECT_TRUE(oakCell.storable);
    EXPECT_EQ(oakCell.toolTip, QStringLiteral("(1) Дуб.png"));
    EXPECT_EQ(oakCell.thumbnail.pixel(0, 0), qRgb(120, 80, 40));
    EXPECT_EQ(hanCell.name, han);
    EXPECT_FALSE(hanCell.usable);
    EXPECT_FALSE(hanCell.storable);
    EXPECT_EQ(hanCell.toolTip, QStringLiteral("(2) 漢字.png\n") + UnstorableTextureNameNote());
    EXPECT_EQ(hanCell.thumbnail.pixel(0, 0), qRgb(10, 20, 30)); // shown, so the file is known

    style.text.fillMode = FillMode::Texture;
    // Element 1 is the text. The refused pick comes first, so the values checked below can only
    // stem from the second one.
    gallery.setCurrentElement(1);
    EXPECT_FALSE(gallery.picTexturePressed(1));
    ASSERT_TRUE(gallery.picTexturePressed(0));
    EXPECT_EQ(style.text.textureFile, oak);
    EXPECT_EQ(style.text.textureData, oakBytes);
    // Stored as Windows-1251 text, it names the very bytes on disk.
    EXPECT_EQ(toCp1251(style.text.textureFile), raw.path.mid(folder.size()));
}

} // namespace
