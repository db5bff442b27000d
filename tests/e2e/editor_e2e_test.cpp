#include "tests/e2e/e2efixture.h"

#include <gtest/gtest.h>

// The appearance editor on a real desktop: opened by a double click on the label, its font-size
// bar dragged with the mouse, closed with Enter (stored) or Esc (put back).

namespace {

// Where the editor is asked to open ("PosVid"): right of the label's window, within the
// 1024-pixel screen, but over the default label's glyphs, so that it opens beside them.
const QPoint kEditorAt(670, 0);

// Where the glyphs are on the screen: what is not the desktop in `area` of `shot`, from column
// `from` on (right of a window over part of it) when given.
QRect inkBounds(const QImage& shot, const QRect& area, int from = 0) {
    QRect ink;
    const QRect within = area.intersected(shot.rect());
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = std::max(within.left(), from); x <= within.right(); ++x)
            if (!nearColour(shot.pixel(x, y), XSession::kRootColour, 6))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// An environment in which the program sees only the fonts every set-up of this suite has
// (DejaVu, the desktop's default, and Liberation, the label's), whatever else the machine has
// installed: the editor's layout, and so where its controls are, is then the same everywhere.
QProcessEnvironment fixedFonts(const TempFolder& folder) {
    const QByteArray config =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
        "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
        "  <dir>/usr/share/fonts/truetype/liberation</dir>\n"
        "  <cachedir>" +
        folder.file("fontcache").toUtf8() +
        "</cachedir>\n"
        "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
    folder.write("fonts.conf", config);
    QProcessEnvironment env;
    env.insert(QStringLiteral("FONTCONFIG_FILE"), folder.file("fonts.conf"));
    return env;
}

class EditorE2E : public ProgramTest {
protected:
    void start(const QByteArray& labelAt = "0|0", const QByteArray& more = {},
               bool desktopFonts = false) {
        // Without the stale-reading sign, which may come and go while a test looks.
        startProgram("[General]\r\nPosMain=" + labelAt + "\r\nPosVid=670|0\r\nInd=2|0|2\r\n" + more,
                     desktopFonts ? QProcessEnvironment() : fixedFonts(dir));
        // The reading never changes (no server). The editor is larger than the label, so the
        // label is told by its window from now on.
        labelId = labelWindow();
        label = session->geometry(labelId);
    }

    QRect labelNow() const { return session->geometry(labelId); }
    QImage labelNowShot() const { return session->screenshot().copy(labelNow()); }

    // The program's tall window that is not the label (menus and the progress window are
    // small), or empty.
    QString editorWindow() const {
        for (const QString& id : session->windowsOf(program->processId()))
            if (id != labelId && session->geometry(id).height() > 300)
                return id;
        return {};
    }

    void openByDoubleClick() {
        const QPoint c = glyphPoint();
        xdotool({QStringLiteral("mousemove"), QString::number(c.x()), QString::number(c.y()),
                 QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        ASSERT_TRUE(waitFor([this] { return !editorWindow().isEmpty(); }, 8000))
            << "no editor window";
        editor = session->geometry(editorWindow());
        QThread::msleep(500);
    }

    // The thumb of the font-size bar, found on the screen: in the top right of the editor (the
    // "Стиль" frame) a column with a run of the bar's grey trough, and below that run (the size
    // stands near the small end) the light thumb.
    QPoint fontBarThumb() const {
        const QImage shot = session->screenshot().copy(editor);
        if (std::getenv("QUILLON_E2E_KEEP"))
            shot.save(QStringLiteral("/tmp/editor_e2e.png"));
        auto grey = [&](int x, int y, int low, int high) {
            const QRgb p = shot.pixel(x, y);
            return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) >= low &&
                   qRed(p) <= high;
        };
        // The font list's bar stands left of it; the rightmost such column is the font bar's
        // edge, a few pixels in is its middle.
        auto troughEnd = [&](int x) {
            int run = 0, longest = 0, end = -1;
            for (int y = 30; y < std::min(200, shot.height()); ++y) {
                run = grey(x, y, 225, 232) ? run + 1 : 0;
                if (run > longest) {
                    longest = run;
                    end = y;
                }
            }
            return longest >= 8 ? end : -1;
        };
        // Not as far right as the editor's own scroll bar, which has the same trough.
        int bestX = -1;
        for (int x = shot.width() / 2; x < std::min(shot.width() * 9 / 10, shot.width() - 24);
             ++x) {
            if (troughEnd(x) >= 0)
                bestX = x;
        }
        if (bestX < 0)
            return {};
        bestX -= 4;
        const int bestEnd = troughEnd(bestX);
        if (bestEnd < 0)
            return {};
        int top = bestEnd + 1;
        while (top < shot.height() && !grey(bestX, top, 245, 255))
            ++top;
        int bottom = top;
        while (bottom < shot.height() && grey(bestX, bottom, 245, 255))
            ++bottom;
        return editor.topLeft() + QPoint(bestX, (top + bottom) / 2);
    }

    // Whether the editor shows its own scroll bar: along its right edge a column with a long
    // run of the bar thumb's light grey, lighter than the window and the frames, darker than
    // the boxes (no control of the editor is that tall there). Fonts do not come into it.
    bool editorScrolls() const {
        const QImage shot = session->screenshot().copy(editor);
        if (std::getenv("QUILLON_E2E_KEEP"))
            shot.save(QStringLiteral("/tmp/editor_e2e_scroll.png"));
        for (int x = std::max(0, shot.width() - 24); x < shot.width(); ++x) {
            int run = 0;
            QRgb last = 0;
            for (int y = 0; y < shot.height(); ++y) {
                const QRgb p = shot.pixel(x, y);
                const bool thumb = qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) &&
                                   qRed(p) >= 242 && qRed(p) <= 252;
                run = thumb ? (p == last ? run + 1 : 1) : 0;
                last = p;
                if (run >= 100)
                    return true;
            }
        }
        return false;
    }

    void dragFontBarUp(int pixels) {
        const QPoint t = fontBarThumb();
        ASSERT_FALSE(t.isNull()) << "no font-size bar on the editor";
        drag(t, QPoint(0, -1), pixels, 40);
    }

    void editorKey(const char* keys) {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), editorWindow()});
        key(keys);
    }

    QString labelId;
    QRect editor;
};

} // namespace

TEST_F(EditorE2E, DoubleClickOpensItTheFontBarGrowsTheLabelAndEnterStores) {
    start();
    openByDoubleClick();
    dragFontBarUp(6);
    ASSERT_TRUE(waitFor([this] { return labelNow().width() > label.width() + 20; }, 5000))
        << "the label did not grow: " << labelNow().width() << " from " << label.width();
    // The drag's last steps may still be on their way on a slow (sanitizer) build: the size
    // that confirming must keep is the one the label settles at.
    QRect grown = labelNow();
    waitFor(
        [&] {
            QThread::msleep(300);
            const QRect now = labelNow();
            const bool settled = now.size() == grown.size();
            grown = now;
            return settled;
        },
        5000);
    editorKey("Return");
    EXPECT_TRUE(waitFor([this] { return editorWindow().isEmpty(); }, 5000)) << "still open";
    EXPECT_TRUE(waitFor([this] { return settings().contains(QStringLiteral("Fnt=")); }, 3000));
    const QString fnt = settings().section(QStringLiteral("Fnt="), 1).section(u'\n', 0, 0);
    EXPECT_GT(fnt.section(u'|', 1, 1).toInt(), 150) << fnt.toStdString();
    EXPECT_TRUE(settings().contains(QStringLiteral("Eff=")));
    EXPECT_EQ(labelNow().size(), grown.size()) << "confirm keeps the look";
}

TEST_F(EditorE2E, OnAScreen600PixelsTallTheFramesScroll) {
    start();
    openByDoubleClick();
    EXPECT_TRUE(editorScrolls()) << "the frames are taller than this screen";
    editorKey("Escape");
    EXPECT_TRUE(waitFor([this] { return editorWindow().isEmpty(); }, 5000));
}

TEST_F(EditorE2E, EscAfterChangesPutsTheLabelBack) {
    start();
    const QImage before = labelNowShot();
    openByDoubleClick();
    dragFontBarUp(6);
    ASSERT_TRUE(waitFor([this] { return labelNow().width() > label.width() + 20; }, 5000));
    editorKey("Escape");
    EXPECT_TRUE(waitFor([this] { return editorWindow().isEmpty(); }, 5000)) << "still open";
    ASSERT_TRUE(waitFor([this] { return labelNow().size() == label.size(); }, 5000));
    QImage after;
    EXPECT_TRUE(waitFor(
        [&] {
            after = labelNowShot();
            return after == before;
        },
        5000))
        << "the label does not look as it did";
    if (after != before && std::getenv("QUILLON_E2E_KEEP")) {
        before.save(QStringLiteral("/tmp/e2e_before.png"));
        after.save(QStringLiteral("/tmp/e2e_after.png"));
    }
    EXPECT_FALSE(settings().contains(QStringLiteral("Fnt="))) << "cancel stored the appearance";
    EXPECT_TRUE(program->state() == QProcess::Running);
}

// Under a window manager that reparents the label, Qt's idea of the label's position can be the
// corner of the frame; the label must grow where it is and stay there when put back.
class EditorUnderOpenboxE2E : public EditorE2E {
protected:
    static void SetUpTestSuite() {
        startSession(XSession::Options{QStringLiteral("openbox"), true});
    }
};

TEST_F(EditorUnderOpenboxE2E, TheGlyphsKeepTheirRightEdgeAndTopAsTheLabelGrows) {
    // A small font and a short drag, so that the label still fits on the screen when it has
    // grown and nothing else needs to move it. The text is right-aligned at the top: the right
    // edge and the top of the glyphs stay where the user put them.
    start("200|40", "[Vid]\r\nFnt=Liberation Sans|110|0|0|0|204\r\n");
    ASSERT_EQ(label.topLeft(), QPoint(200, 40));
    const QRect glyphs = inkBounds(session->screenshot(), label);
    openByDoubleClick();
    // The editor opens left of the glyphs, over the label's window: only what lies right of it
    // and of the window manager's frame around it is looked at.
    ASSERT_LT(editor.right() + 12, glyphs.right()) << "the editor hides the glyphs' right edge";
    dragFontBarUp(2);
    ASSERT_TRUE(waitFor([this] { return labelNow().width() > label.width() + 20; }, 5000));
    QThread::msleep(300);
    const QRect grown = inkBounds(session->screenshot(), labelNow(), editor.right() + 12);
    EXPECT_LE(std::abs(grown.right() - glyphs.right()), 2)
        << "the right edge moved as the label grew: " << glyphs.right() << " -> " << grown.right();
    EXPECT_GT(grown.height(), glyphs.height());
    EXPECT_LE(std::abs(grown.top() - glyphs.top()), 2)
        << "the top moved as the label grew: " << glyphs.top() << " -> " << grown.top();
    editorKey("Escape");
    ASSERT_TRUE(waitFor([this] { return labelNow().size() == label.size(); }, 5000));
    QThread::msleep(300);
    EXPECT_EQ(labelNow().topLeft(), label.topLeft()) << "the label is not back where it was";
    expectOrderlyEnd(program);
    EXPECT_TRUE(settings().contains(QStringLiteral("PosMain=200|40"))) << settings().toStdString();
}

TEST_F(EditorUnderOpenboxE2E, AQuickClickOnAnEmptyPartLeavesTheEditorWhereItIs) {
    start();
    openByDoubleClick();
    const QString id = editorWindow();
    const QRect before = session->geometry(id);
    // The window's own background, clear of every control, just inside its lower left corner.
    const QPoint empty = before.bottomLeft() + QPoint(2, -2);
    for (int attempt = 0; attempt < 6; ++attempt) {
        click(empty, 1, true);
        // The hand moves on at once; a window left stuck to the pointer follows it.
        for (int step = 1; step <= 5; ++step) {
            const QPoint at = empty + QPoint(20 * step, -15 * step);
            xdotool(
                {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
            QThread::msleep(30);
        }
        QThread::msleep(200);
        ASSERT_EQ(session->geometry(id).topLeft(), before.topLeft())
            << "the editor followed the pointer after click " << attempt;
        xdotool(
            {QStringLiteral("mousemove"), QString::number(empty.x()), QString::number(empty.y())});
    }
    // A drag with the button held still moves it, and no further than the drag.
    drag(empty, QPoint(6, -4), 5, 40);
    EXPECT_TRUE(waitFor(
        [&] { return session->geometry(id).topLeft() == before.topLeft() + QPoint(30, -20); },
        3000))
        << session->geometry(id).x() << "," << session->geometry(id).y();
    editorKey("Escape");
}

TEST_F(EditorE2E, AStoredPlaceOverTheGlyphsOpensTheEditorBesideThemAndAClearOneIsKept) {
    start();
    const QRect glyphs = inkBounds(session->screenshot(), label);
    ASSERT_GT(glyphs.width(), 50);
    openByDoubleClick();
    ASSERT_TRUE(QRect(kEditorAt, editor.size()).intersects(glyphs)) << "nothing to avoid";
    EXPECT_FALSE(editor.intersects(glyphs))
        << "the editor hides the glyphs: " << editor.x() << "," << editor.y();
    EXPECT_TRUE(QRect(0, 0, 1024, 600).contains(editor));
    editorKey("Escape");
    ASSERT_TRUE(waitFor([this] { return editorWindow().isEmpty(); }, 5000));
    // Where it was left covers nothing: it opens there again.
    const QRect left = editor;
    openByDoubleClick();
    EXPECT_EQ(editor.topLeft(), left.topLeft());
    editorKey("Escape");
}

// A screen 900 pixels tall, as a user's with a panel and a title bar leaves less room: under a
// window manager that adds a title bar the whole editor fits without scrolling. With the fonts
// every machine has, an 800-pixel screen stands in for the room the panel and larger desktop
// fonts take; with the desktop's own fonts (taller with fonts-noto installed), 900 pixels.
struct TallScreenCase {
    int height;
    bool desktopFonts;
};

class EditorOnATallScreenE2E : public EditorE2E,
                               public ::testing::WithParamInterface<TallScreenCase> {
protected:
    void SetUp() override {
        startSession(
            XSession::Options{QStringLiteral("openbox"), true, QSize(1024, GetParam().height)});
        EditorE2E::SetUp();
    }
};

TEST_P(EditorOnATallScreenE2E, TheEditorNeedsNoScrolling) {
    if (GetParam().desktopFonts &&
        !session->run(QStringLiteral("fc-match"), {QStringLiteral("sans")})
             .contains(QStringLiteral("Noto")))
        GTEST_SKIP() << "the desktop's fonts are the fixed ones here (fonts-noto not installed)";
    start("0|0", {}, GetParam().desktopFonts);
    openByDoubleClick();
    EXPECT_LE(editor.bottom(), GetParam().height);
    EXPECT_FALSE(editorScrolls()) << "the editor scrolls on a screen " << GetParam().height
                                  << " pixels tall";
    editorKey("Escape");
    EXPECT_TRUE(waitFor([this] { return editorWindow().isEmpty(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Screens, EditorOnATallScreenE2E,
                         ::testing::Values(TallScreenCase{800, false}, TallScreenCase{900, true}),
                         [](const ::testing::TestParamInfo<TallScreenCase>& info) {
                             return std::to_string(info.param.height) +
                                    (info.param.desktopFonts ? "DesktopFonts"
                                                             : "DejaVuAndLiberation");
                         });
