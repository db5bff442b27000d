#include "tests/e2e/builtinservers.h"
#include "tests/e2e/e2efixture.h"

#include <gtest/gtest.h>

// A first start of the built program in a real X session: the options dialog opens by itself
// beside the label, Enter applies it, and the label's menu opens it again.

namespace {

class OptionsE2E : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        if (IsSkipped())
            return;
        if (!builtInServersAreLocal())
            GTEST_SKIP() << "the built-in server list is not on this computer";
    }
    void TearDown() override {
        if (program)
            XSession::stop(program);
    }

    // A fresh copy of the program with its textures and no settings file.
    QProcess* startFresh() {
        const QString exe = copyProgram(dir);
        if (exe.isEmpty())
            return nullptr;
        return session->start(exe, {}, dir.path());
    }

    // The program's mapped windows wider than 100 pixels (the tray icon is smaller).
    QStringList bigWindows() const {
        QStringList ids;
        for (const QString& id : session->windowsOf(program->processId()))
            if (session->geometry(id).width() > 100)
                ids.append(id);
        return ids;
    }

    QString settings() const { return QString::fromLatin1(dir.read("Quillon.ini")); }

    TempFolder dir;
    QProcess* program = nullptr;
};

// A point on a glyph of the label: clicks on the label's see-through parts may reach the
// desktop instead.
QPoint pointOnGlyph(const QImage& shot, const QRect& label) {
    const QRgb textColour = qRgb(204, 64, 255);
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.right(); x >= label.left(); --x) {
            if (nearColour(shot.pixel(x, y), textColour, 11))
                return {x, y};
        }
    return label.center();
}

} // namespace

TEST_F(OptionsE2E, FirstStartOpensTheDialogBesideTheLabelAndEnterStoresTheSettings) {
    program = startFresh();
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(waitFor([this] { return bigWindows().size() == 2; }, 10000))
        << "label and dialog expected, found " << bigWindows().size();
    QThread::msleep(600);
    // The label has no stored position: it is the window at the top-left corner.
    QString labelId, dialogId;
    for (const QString& id : bigWindows())
        (session->geometry(id).topLeft() == QPoint(0, 0) ? labelId : dialogId) = id;
    ASSERT_FALSE(labelId.isEmpty());
    ASSERT_FALSE(dialogId.isEmpty());
    const QRect label = session->geometry(labelId);
    const QRect dialog = session->geometry(dialogId);
    const QRect screen(0, 0, 1024, 600);
    EXPECT_TRUE(screen.contains(dialog)) << dialog.x() << "," << dialog.y();
    EXPECT_FALSE(settings().contains(QStringLiteral("Prov="))) << "nothing stored before Enter";

    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialogId});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitFor([this] { return bigWindows().size() == 1; }, 5000)) << "dialog still open";
    // Beside the glyphs, which it leaves in sight: touching their rectangle but for a gap.
    QThread::msleep(300);
    QRect glyphs;
    const QImage shot = session->screenshot();
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x <= label.right(); ++x)
            if (shot.valid(x, y) && !nearColour(shot.pixel(x, y), XSession::kRootColour, 6))
                glyphs |= QRect(x, y, 1, 1);
    ASSERT_FALSE(glyphs.isEmpty());
    // No reading has come yet: the label shows dashes, and the dialog keeps clear of their
    // columns over the label's height, where the first number will be drawn.
    const QRect clearance(glyphs.left(), label.top(), glyphs.width(), label.height());
    EXPECT_FALSE(dialog.intersects(clearance))
        << dialog.x() << "," << dialog.y() << " over " << glyphs.x() << "," << glyphs.y();
    EXPECT_TRUE(clearance.adjusted(-20, -20, 20, 20).intersects(dialog));
    const QString stored = settings();
    for (const char* key : {"Prov=", "VerChk=", "ARun=", "Tray=", "ScrShot="})
        EXPECT_TRUE(stored.contains(QString::fromLatin1(key))) << key << "\n"
                                                               << stored.toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);

    // "Настройки" from the label's menu: the third item from the bottom.
    const QPoint glyph = pointOnGlyph(session->screenshot(), label);
    const qsizetype before = session->windowsOf(program->processId()).size();
    xdotool({QStringLiteral("mousemove"), QString::number(glyph.x()), QString::number(glyph.y()),
             QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(
        waitFor([&] { return session->windowsOf(program->processId()).size() > before; }, 5000))
        << "no menu";
    QThread::msleep(200);
    xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"),
             QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_TRUE(waitFor([this] { return bigWindows().size() == 2; }, 5000)) << "not opened again";
    // It opens where it was left.
    QString again;
    for (const QString& id : bigWindows())
        if (id != labelId)
            again = id;
    EXPECT_EQ(session->geometry(again).topLeft(), dialog.topLeft());
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), again});
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitFor([this] { return bigWindows().size() == 1; }, 5000));
    EXPECT_EQ(program->state(), QProcess::Running) << "Esc in the dialog must not end the program";
}

TEST_F(OptionsE2E, DialogIsDraggedByItsFramesAndAClickAloneLeavesItInPlace) {
    program = startFresh();
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(waitFor([this] { return bigWindows().size() == 2; }, 10000));
    QThread::msleep(600);
    QString dialogId;
    for (const QString& id : bigWindows())
        if (session->geometry(id).topLeft() != QPoint(0, 0))
            dialogId = id;
    ASSERT_FALSE(dialogId.isEmpty());
    const QRect before = session->geometry(dialogId);

    // The caption of the first frame, "Настройки программы".
    const QPoint grab = before.topLeft() + QPoint(30, 10);
    auto at = [](const QPoint& p) {
        return QStringList{QString::number(p.x()), QString::number(p.y())};
    };
    // Towards the middle of the screen, so that the pointer stays on it.
    const QPoint step(before.center().x() < 512 ? 10 : -10, before.center().y() < 300 ? 8 : -8);
    drag(grab, step, 6, 40);
    ASSERT_TRUE(
        waitFor([&] { return session->geometry(dialogId).topLeft() != before.topLeft(); }, 3000))
        << "the dialog did not follow the frame";
    QThread::msleep(200);
    const QRect moved = session->geometry(dialogId);
    EXPECT_EQ(moved.topLeft(), before.topLeft() + step * 6);

    // A press and release at the same instant on its background, then motion: it stays.
    const QPoint background = moved.bottomLeft() + QPoint(3, -3);
    xdotool(QStringList{QStringLiteral("mousemove")} + at(background) +
            QStringList{QStringLiteral("click"), QStringLiteral("1")});
    xdotool(QStringList{QStringLiteral("mousemove")} + at(background + step * 8));
    QThread::msleep(300);
    EXPECT_EQ(session->geometry(dialogId).topLeft(), moved.topLeft());
}

TEST_F(OptionsE2E, TheServerLineRefusesABadAddressWithAMessageAndStoresAGoodOne) {
    program = startFresh();
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(waitFor([this] { return bigWindows().size() == 2; }, 10000)) << "no dialog";
    QThread::msleep(600);
    QString dialogId;
    for (const QString& id : bigWindows())
        if (session->geometry(id).topLeft() != QPoint(0, 0))
            dialogId = id;
    ASSERT_FALSE(dialogId.isEmpty());
    // The server choice has the focus first; the address line is next.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialogId});
    xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QStringLiteral("bad host")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitFor([this] { return bigWindows().size() == 3; }, 5000))
        << "no message for the bad address";
    EXPECT_FALSE(settings().contains(QStringLiteral("ProvIP0=")));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")}); // the message box's button
    ASSERT_TRUE(waitFor([this] { return bigWindows().size() == 2; }, 5000))
        << "the dialog must stay open after the refusal";

    // The line has the focus again: mended, the list is stored and the dialog closes.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialogId});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QStringLiteral("127.0.0.1:40123, localhost")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitFor([this] { return bigWindows().size() == 1; }, 5000)) << "dialog still open";
    EXPECT_TRUE(waitFor(
        [this] { return settings().contains(QStringLiteral("ProvIP0=127.0.0.1:40123,localhost")); },
        3000))
        << settings().toStdString();
    EXPECT_FALSE(settings().contains(QStringLiteral("ProvIP1="))) << "the other entry untouched";
    EXPECT_EQ(program->state(), QProcess::Running);
}
