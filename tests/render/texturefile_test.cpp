// Texture pictures of photo size, their limits, and the names a texture may have.
#include "render/labelrenderer.h"
#include "render/labelstyle.h"
#include "render/texturememory.h"
#include "tests/support/pngbytes.h"
#include "tests/support/tempfolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Shared ground for the texture tests: a temporary folder with a Texture folder inside, and
// helpers that lead from a picture on disk to counted pixels. picture() writes a PNG, textured()
// loads it by name into a style, and greenPixels() renders that style.
class TextureFileTest : public ::testing::Test {
protected:
    // dir is declared further down but already exists here, since members are initialised before
    // the constructor body runs.
    TextureFileTest() { QDir(dir.path()).mkdir(QStringLiteral("Texture")); }
    QString textures() const { return dir.file(QStringLiteral("Texture/")); }
    void picture(const QString& name, int w, int h, QRgb colour) {
        // RGB32 carries no alpha, so each picture is opaque and its colour can be compared exactly
        // after painting.
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        dir.write(QStringLiteral("Texture/") + name, pngOf(image));
    }
    // Only the text, painted with texture `name`.
    LabelStyle textured(const QString& name) {
        LabelStyle s;
        s.labelText = QStringLiteral("88");
        // With shadow and border off, only the text's own fill can put the texture's green on the
        // label.
        s.shadow.visible = false;
        s.border.visible = false;
        s.text.fillMode = FillMode::Texture;
        s.text.textureFile = name;
        // A name that is refused or cannot be loaded leaves textureData empty, which is what the
        // tests look for.
        LoadTextureData(s, ElementKind::Text, {textures()});
        return s;
    }
    // How many pixels of the label are opaque green.
    int greenPixels(LabelStyle s) {
        // The style is a copy, so whatever measuring or rendering changes in it does not reach the
        // caller.
        const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
        const QImage image =
            renderer.RenderLabel(s, {}, m).image.convertToFormat(QImage::Format_ARGB32);
        // Only exact matches count: a glyph's half-transparent edge pixels are left out, which is
        // why the tests ask for a minimum and not for an exact number.
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == 0xFF00C000u;
        return n;
    }
    TempFolder dir;
    LabelRenderer renderer;
};

// 3000 x 2000 pixels take 24 MB at four bytes each, yet both sides are below the limit of 8192.
// One flat colour keeps the PNG itself small.
TEST_F(TextureFileTest, PhotoSizedTexturePaints) {
    picture(QStringLiteral("photo.png"), 3000, 2000, 0xFF00C000);
    const LabelStyle s = textured(QStringLiteral("photo.png"));
    EXPECT_FALSE(s.text.textureData.isEmpty());
    EXPECT_EQ(CheckTextureFile(textures() + "photo.png"), TextureFileState::Usable);
    EXPECT_GT(greenPixels(s), 1000);
}

TEST_F(TextureFileTest, NamesAreRefusedOnlyWhenTheyLeaveTheFolder) {
    picture(QStringLiteral("a..b.png"), 16, 16, 0xFF00C000);
    picture(QStringLiteral("...png"), 16, 16, 0xFF00C000);
    // This file lies beside the Texture folder, so "../x.png" leads to a real picture and an empty
    // result means the name was refused, not that the file was absent.
    dir.write(QStringLiteral("x.png"), pngOf(QImage(16, 16, QImage::Format_RGB32)));
    EXPECT_GT(greenPixels(textured(QStringLiteral("a..b.png"))), 100);
    EXPECT_GT(greenPixels(textured(QStringLiteral("...png"))), 100);
    for (const char* name : {"../x.png", "..", ".", "sub/x.png", "..\\x.png"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(textured(QString::fromLatin1(name)).text.textureData.isEmpty());
    }
    // A name with a NUL inside ends in ".png" as a QString, but a C string call would stop at
    // "x.png".
    EXPECT_TRUE(textured(QStringLiteral("x.png") + QChar(0) + QStringLiteral(".png"))
                    .text.textureData.isEmpty());
}

// A Qt message handler is a plain function without a context argument, so the collected lines have
// to live in a global. Each test clears it before installing collect().
QStringList g_log;
void collect(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_log.append(text);
}

TEST_F(TextureFileTest, PicturesBeyondTheLimitsAreNamedOnceAndUnusable) {
    // One pixel past the longest side allowed, against exactly that side in edge.png. A height of
    // 4 keeps area and file size out of the question.
    picture(QStringLiteral("wide.png"), 8193, 4, 0xFF00C000);
    picture(QStringLiteral("edge.png"), 8192, 4, 0xFF00C000);
    // Beyond 64 MB, and beyond the old 32 MB limit but within the new one; both sparse.
    QFile huge(textures() + "huge.png");
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(kMaxTextureFileBytes + 1));
    huge.close();
    QFile big(textures() + "big.png");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // A real picture at the front, then zeros up to 40 MB: the loader has to hand over the whole
    // file, as the size check below shows.
    big.write(pngOf(QImage(4, 4, QImage::Format_RGB32)));
    ASSERT_TRUE(big.resize(40LL * 1024 * 1024));
    big.close();

    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    // Three rounds make six refused loads, but the log must end up with one line for each file.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(textured(QStringLiteral("wide.png")).text.textureData.isEmpty());
        EXPECT_TRUE(textured(QStringLiteral("huge.png")).text.textureData.isEmpty());
    }
    EXPECT_EQ(textured(QStringLiteral("big.png")).text.textureData.size(), 40LL * 1024 * 1024);
    EXPECT_FALSE(textured(QStringLiteral("edge.png")).text.textureData.isEmpty());
    // Put back before the ASSERT below, which would leave the test early with collect() still
    // installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_log.size(), 2) << g_log.join(u'\n').toStdString();
    EXPECT_TRUE(g_log[0].contains(QStringLiteral("wide.png")));
    EXPECT_TRUE(g_log[1].contains(QStringLiteral("huge.png")));

    EXPECT_EQ(CheckTextureFile(textures() + "wide.png"), TextureFileState::TooLarge);
    EXPECT_EQ(CheckTextureFile(textures() + "huge.png"), TextureFileState::TooLarge);
    EXPECT_EQ(CheckTextureFile(textures() + "edge.png"), TextureFileState::Usable);
    EXPECT_EQ(CheckTextureFile(textures() + "missing.png"), TextureFileState::Missing);
    // Present and small but no picture, which separates Unreadable from Missing and TooLarge.
    dir.write(QStringLiteral("Texture/text.png"), "not a picture");
    EXPECT_EQ(CheckTextureFile(textures() + "text.png"), TextureFileState::Unreadable);
}

} // namespace

namespace {

// Sets the total for decoded textures for one test.
struct ScopedTextureMemoryLimit {
    // Tied to a scope so that the destructor runs even when a failed ASSERT returns from the test
    // early.
    explicit ScopedTextureMemoryLimit(qint64 bytes) { SetTextureMemoryLimitForTesting(bytes); }
    ~ScopedTextureMemoryLimit() { SetTextureMemoryLimitForTesting(0); }
};

} // namespace

TEST_F(TextureFileTest, TexturesBeyondTheMemoryTotalAreNamedOnceAndNotPainted) {
    // Each texture held as pixels and tile takes 2 MB here; the total, scaled down from the
    // program's 256 MB so that the pictures stay small, has room for one of them.
    const ScopedTextureMemoryLimit limit(3 * 1024 * 1024);
    // 512 x 512 pixels at four bytes are 1 MB, held twice: two textures would need 4 MB of the 3
    // MB allowed.
    for (const char* name : {"a.png", "b.png", "c.png"})
        picture(QString::fromLatin1(name), 512, 512, 0xFF00C000);
    // Each renderer holds the texture of its own label, so three of them compete for the total.
    // These two are declared after the limit and are therefore destroyed before it is lifted.
    LabelRenderer second;
    LabelRenderer third;
    auto greenOf = [&](LabelRenderer& r, LabelStyle s) {
        const QImage image = r.RenderLabel(s, {}, MeasureLabelWindow(s, 96))
                                 .image.convertToFormat(QImage::Format_ARGB32);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == 0xFF00C000u;
        return n;
    };
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    EXPECT_GT(greenOf(renderer, textured(QStringLiteral("a.png"))), 100);
    // A refused texture is tried again at each redraw and paints nothing each time, without adding
    // further lines to the log.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(greenOf(second, textured(QStringLiteral("b.png"))), 0);
        EXPECT_EQ(greenOf(third, textured(QStringLiteral("c.png"))), 0);
    }
    EXPECT_LE(TextureMemoryInUse(), TextureMemoryLimit());
    // The first label shown in a colour gives its texture's memory back: the next redraw of
    // the second paints.
    LabelStyle coloured = textured(QStringLiteral("a.png"));
    coloured.text.fillMode = FillMode::Colour;
    // Called for its effect alone: rendering in a plain colour makes the first renderer let go of
    // a.png.
    greenOf(renderer, coloured);
    EXPECT_GT(greenOf(second, textured(QStringLiteral("b.png"))), 100);
    // The second label has just taken the freed 2 MB, so the third is still refused, and its
    // earlier log line is not repeated.
    EXPECT_EQ(greenOf(third, textured(QStringLiteral("c.png"))), 0);
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_log.size(), 2) << g_log.join(u'\n').toStdString();
    EXPECT_TRUE(g_log[0].contains(QStringLiteral("b.png"))) << g_log[0].toStdString();
    EXPECT_TRUE(g_log[1].contains(QStringLiteral("c.png"))) << g_log[1].toStdString();
}
