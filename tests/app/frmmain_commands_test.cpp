/*
 * Drives a whole frmMain offline, through menu commands, key codes, simulated server packets and a
 * hand-advanced clock, and checks what reaches the label, the tray, the settings and the request
 * string. Most tests begin with the fixture's load(), which builds the form in a temporary folder
 * and fills in the fake socket and tray that the test then steers or inspects. Files the form
 * should find have to be written before it is loaded. Polls, stored readings, periodic snapshots
 * and the clock display move on with time.advance().
 */
#include "app/frmmain.h"
#include "editor/frmvid.h"

#include "app/labelwindow.h"

#include "app/presentation.h"
#include "app/templates.h"
#include "app/trayicon.h"
#include "core/generalsettings.h"
#include "core/settings.h"
#include "core/temperformat.h"
#include "platform/atomicfile.h"
#include "platform/registry.h"
#include "platform/timesource.h"
#include "tests/support/fakeclipboard.h"
#include "tests/support/faketray.h"
#include "tests/support/manualtime.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/startup.h"
#include "tests/support/tempfolder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include "tests/support/offlineform.h"
#include "tests/support/testapplication.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Members are destroyed in reverse order, so form, declared last, goes before the clock, clipboard
// and recorder that it was set up with. Keep it last when adding members.
class FrmMainCommands : public ::testing::Test {
protected:
    void SetUp() override { widgetTestApp(); }
    // With no argument no settings file is written and the form starts on its defaults. The file
    // must be in place before LoadOfflineForm, because the settings are read during start-up. A
    // second call in one test puts a new form into the same folder.
    void load(const QByteArray& ini = {}) {
        if (!ini.isEmpty())
            dir.write("Quillon.ini", ini);
        LoadOfflineForm(form, dir.path(), time, clip, socket, tray);
    }
    // The fallback text cannot be mistaken for a stored "0" or an empty value, so a key that was
    // never written fails the comparison visibly.
    QString general(const char* key) {
        return ReadGeneralValue(QString::fromLatin1(key), QStringLiteral("<none>"));
    }

    TempFolder dir;
    ManualTimeSource time;
    FakeClipboard clip;
    // Not owned here: the form takes its tray host as a unique_ptr, so this pointer is good only
    // as long as that form. Unload() leaves the host alive, which lets tests look at it
    // afterwards.
    FakeTray* tray = nullptr;
    FakeSocket* socket = nullptr;
    // Collects message boxes in `shown`; tests compare its size to prove that a box appeared or
    // that none did.
    MessageRecorder messages;
    std::unique_ptr<frmMain> form;
};

} // namespace

TEST_F(FrmMainCommands, StartUpPresentsTheRestoredReadingInTrayAndLabel) {
    load();
    EXPECT_TRUE(tray->installed);
    // Nothing was ever received: no temperature is shown as if measured.
    EXPECT_EQ(form->labelStyle().labelText, QStringLiteral("--°"));
    EXPECT_EQ(tray->tip, QStringLiteral("нет данных"));
    EXPECT_GE(tray->iconChanges, 1);
    ASSERT_NE(form->labelWindow(), nullptr);
    EXPECT_FALSE(form->labelWindow()->image().isNull());
    EXPECT_EQ(form->size(), form->labelWindow()->image().size());
    // The end of this string follows the state: C111 here, D111 once the clock mode is on, E111
    // once the label is hidden. It therefore also pins the start in temperature mode with the
    // label visible.
    EXPECT_EQ(form->strZapros(), QStringLiteral("QvelA_204_C111"));
    form->Unload();
    EXPECT_FALSE(tray->installed);
}

// Each row gets its own folder, form, socket and tray, so a reading stored by one row cannot turn
// up as the stored reading of the next.
TEST_F(FrmMainCommands, TheFirstReadingEverReplacesTheDashesAndAStoredOneIsShownAtOnce) {
    struct Case {
        const char* registry; // the stored reading, or none
        int format;
        const char* before;
        const char* tipBefore;
    };
    // Label and tip are formatted separately: with format 0 a stored -3.5 is "-3.5" on the label
    // but "-3.5 °C" in the tip. That last row stores no Time, and the tip still carries a date and
    // time.
    const Case cases[] = {
        {nullptr, 6, "--°", "нет данных"},
        {nullptr, 4, "-- °C", "нет данных"},
        {nullptr, 5, "--", "нет данных"},
        // A stored value is a reading, even the first-run placeholder's 0 degrees.
        {"Temper=\"0\"\nTime=\"24.10.2012 18:33:00\"\n", 6, "+0°", "+0°\r\n24.10.2012 в 18:33"},
        {"Temper=\"-3.5\"\n", 0, "-3.5", "-3.5 °C\r\n24.10.2012 в 18:33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        TempFolder folder;
        if (c.registry) {
            QDir().mkpath(folder.file("config/Quillon"));
            folder.write("config/Quillon/registry.ini",
                         QByteArray("[Software\\CtlTemper]\n") + c.registry);
        }
        // The port given here is the one the packet below claims to come from; the two have to be
        // changed together.
        folder.write("Quillon.ini", QStringLiteral("[General]\r\nVerChk=0\r\nTmprFrmt=%1\r\n"
                                                   "ProvIP0=127.0.0.1:40123\r\n")
                                        .arg(c.format)
                                        .toLatin1());
        FakeTray* t = nullptr;
        FakeSocket* s = nullptr;
        // Declared after `folder`, so the form is destroyed before the folder object its files
        // belong to.
        std::unique_ptr<frmMain> f;
        LoadOfflineForm(f, folder.path(), time, clip, s, t);
        EXPECT_EQ(f->labelStyle().labelText, QString::fromUtf8(c.before));
        EXPECT_EQ(t->tip, QString::fromUtf8(c.tipBefore));
        // Dialogs keep clear of where the first number will be drawn, not only of the dashes.
        if (!c.registry)
            EXPECT_EQ(f->dialogClearance().height(), f->height());
        // A packet is date, time and temperature separated by spaces. The tip drops the leading
        // zero of the day: 07.03.2013 comes out as 7.03.2013.
        s->deliver("07.03.2013 14:05 6.54", "127.0.0.1", 40123);
        EXPECT_EQ(f->labelStyle().labelText, GetTemperFormat(6.54, c.format));
        // Once a number is on the label there is nothing left to reserve, and the clearance
        // shrinks from the full window height to the glyphs themselves.
        EXPECT_EQ(f->dialogClearance(), f->glyphsOnScreen());
        EXPECT_TRUE(t->tip.endsWith(QStringLiteral("\r\n7.03.2013 в 14:05")))
            << t->tip.toStdString();
        // In clock mode and back the reading stays a reading.
        f->presentation().ToggleMode();
        // The second toggle returns to temperature mode, where the text is built anew; falling
        // back to the dashes here would mean the reading had been forgotten.
        f->presentation().ToggleMode();
        EXPECT_EQ(f->labelStyle().labelText, GetTemperFormat(6.54, c.format));
        f->Unload();
    }
}

// Builds the form by hand instead of calling load(), which would already have waited for start-up
// to finish. The state between Load() and FinishStartUp() is what matters here: label drawn, tray
// and window icon still untouched.
TEST_F(FrmMainCommands, TheTrayIconFollowsTheLabelsFirstFrameWithWhatItShows) {
    const AppInfo app = AppInfo::forFolder(dir.path());
    form = std::make_unique<frmMain>(app, time, MakeOfflineClient(time, app, &socket));
    auto t = std::make_unique<FakeTray>();
    // Taken before the move below, after which `t` is empty.
    tray = t.get();
    form->setTrayHost(std::move(t));
    bool startedUp = false;
    // Connected before Load(), so the signal cannot be missed however early it is sent.
    QObject::connect(form.get(), &frmMain::startedUp, [&] { startedUp = true; });
    form->Load();
    // Load leaves the label drawn and shown, the client polling, and nothing else to do.
    EXPECT_FALSE(form->labelWindow()->image().isNull());
    EXPECT_EQ(socket->sent.size(), 1u);
    EXPECT_FALSE(tray->installed);
    EXPECT_EQ(tray->iconChanges, 0);
    EXPECT_TRUE(form->windowIcon().isNull());
    WaitForStartUp(*form);
    EXPECT_TRUE(startedUp);
    EXPECT_TRUE(tray->installed);
    EXPECT_EQ(tray->tip, QStringLiteral("нет данных"));
    EXPECT_GE(tray->iconChanges, 1);
    EXPECT_FALSE(form->windowIcon().isNull());
    // Once only.
    const int changes = tray->iconChanges;
    // Start-up has already been finished by now, so a further call must not touch the icon again.
    form->FinishStartUp();
    EXPECT_EQ(tray->iconChanges, changes);
}

// If the size at load is S, the sizes drawn are S+10 without helpers, S+20 with them, then S+21
// and S+20 without. The two S+20 images are compared pixel by pixel.
TEST_F(FrmMainCommands, TheLabelAloneDrawsWithoutHelperThreadsWhichTheEditorGetsWhileOpen) {
    load();
    // Every glyph of the first frames drawn anew: helpers would have been started for them.
    form->labelStyle().fontSize += 10;
    form->RedrawLabel(false);
    EXPECT_FALSE(form->renderer().paintThreadsStarted());
    form->setEditorOpen(true);
    form->labelStyle().fontSize += 10;
    form->RedrawLabel(false);
    EXPECT_TRUE(form->renderer().paintThreadsStarted());
    // A deep copy, so later redraws of the label cannot reach the pixels kept for the comparison.
    const QImage withHelpers = form->labelWindow()->image().copy();
    form->setEditorOpen(false);
    EXPECT_FALSE(form->renderer().paintThreadsStarted()) << "stopped with the editor";
    // The detour over another size makes the label really change before it returns to the compared
    // size; redrawing at an unchanged size could leave the old picture in place and prove nothing.
    form->labelStyle().fontSize += 1;
    form->RedrawLabel(false);
    form->labelStyle().fontSize -= 1;
    form->RedrawLabel(false);
    EXPECT_EQ(form->labelWindow()->image(), withHelpers) << "the same pixels either way";
    form->Unload();
}

TEST_F(FrmMainCommands, WhileTheEditorChangesTheSizeTheGlyphsKeepTheirAlignedEdgeOnTheDesktop) {
    load("[General]\r\nPosMain=100|200\r\n");
    // 0 holds the left or top edge, 1 the middle and 2 the right or bottom edge. The last pair
    // mixes two values, so swapping the horizontal and vertical settings would show.
    const struct { int alignment, lineAlignment; } cases[] = {{0, 0}, {1, 1}, {2, 2}, {2, 0}};
    // The anchor of each alignment, doubled so that a middle is a whole number.
    auto anchor = [](const QRect& r, int align, bool vertical) {
        const int low = vertical ? r.top() : r.left();
        const int high = vertical ? r.bottom() : r.right();
        return align == 0 ? 2 * low : align == 2 ? 2 * high : low + high;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alignment << "/" << c.lineAlignment);
        // Each case is set up with the editor closed, as an open one would move the window while
        // the starting size is being applied.
        form->setEditorOpen(false);
        LabelStyle& style = form->labelStyle();
        style.alignment = c.alignment;
        style.lineAlignment = c.lineAlignment;
        style.fontSize = 60;
        form->RedrawLabel(false);
        form->move(100, 200);
        form->setEditorOpen(true);
        // Measured after move() and after the editor opens, so the font size is the only thing
        // that changes between the two rectangles.
        const QRect before = form->glyphsOnScreen();
        const QSize sizeBefore = form->size();
        style.fontSize = 90;
        form->RedrawLabel(false);
        const QRect after = form->glyphsOnScreen();
        // If the window kept its size, the anchor checks below would hold without any
        // repositioning having been tested.
        ASSERT_NE(form->size(), sizeBefore) << "the window did not change its size";
        ASSERT_GT(after.width(), before.width());
        // In doubled units two edge positions differ by an even number, so a limit of 1 demands an
        // exact match for alignments 0 and 2 and allows half a pixel for the middle.
        EXPECT_LE(std::abs(anchor(after, c.alignment, false) - anchor(before, c.alignment, false)),
                  1)
            << before.left() << ".." << before.right() << " -> " << after.left() << ".."
            << after.right();
        EXPECT_LE(
            std::abs(anchor(after, c.lineAlignment, true) - anchor(before, c.lineAlignment, true)),
            1)
            << before.top() << ".." << before.bottom() << " -> " << after.top() << ".."
            << after.bottom();
    }
    // Without the editor a new size keeps the window's corner.
    form->setEditorOpen(false);
    // The label is still at size 90 from the last case, so going to 60 is a real change of size.
    const QPoint corner = form->pos();
    form->labelStyle().fontSize = 60;
    form->RedrawLabel(false);
    EXPECT_EQ(form->pos(), corner);
    form->Unload();
}

TEST_F(FrmMainCommands, MenuViewFollowsModeClipboardAndEditor) {
    load();
    form->setReading(6.5, QDateTime(QDate(2013, 3, 7), QTime(14, 5)));
    // A MenuView is a picture of one moment. After each change of clipboard, editor or mode the
    // test takes a new one and passes it to prepare(), which carries it over to the actions.
    MenuView v = form->CurrentMenuView();
    EXPECT_EQ(v.formatCaptions[4], QStringLiteral("+6.5 °C"));
    // Format 5 has no decimals, and 6.5 is rounded up to +7.
    EXPECT_EQ(v.formatCaptions[5], QStringLiteral("+7"));
    EXPECT_FALSE(v.pasteEnabled);
    PopupMenu& m = form->popupMenu();
    m.prepare(v);
    EXPECT_TRUE(m.temperFormatMenuAction()->isVisible());
    EXPECT_FALSE(m.clockFormatMenuAction()->isVisible());
    // Format 6 is the one in force without a settings file, the same that shows "--°" at the first
    // start.
    EXPECT_TRUE(m.action(MenuCommand::Format, 6)->isChecked());
    EXPECT_FALSE(m.action(MenuCommand::Format, 0)->isChecked());
    EXPECT_FALSE(m.action(MenuCommand::Shablon, 1)->isEnabled());
    EXPECT_EQ(m.action(MenuCommand::Shablon, 0)->text(), QStringLiteral("Шаблон -> Получить"));
    EXPECT_EQ(m.action(MenuCommand::Exit)->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(m.action(MenuCommand::IndSize, 6)->text(), QStringLiteral("50"));
    EXPECT_EQ(m.action(MenuCommand::IndPos, 5)->text(), QStringLiteral("Центр-Снизу"));
    EXPECT_EQ(m.action(MenuCommand::CFormat, 2)->text(), QStringLiteral("9:00:00"));

    // Text of any kind enables the paste item. Whether it is a template is decided when it is
    // pasted, and a refusal then shows a message.
    clip.setText(QStringLiteral("anything"));
    m.prepare(form->CurrentMenuView());
    EXPECT_TRUE(m.action(MenuCommand::Shablon, 1)->isEnabled());
    form->setEditorOpen(true);
    m.prepare(form->CurrentMenuView());
    EXPECT_FALSE(m.action(MenuCommand::Shablon, 1)->isEnabled());
    form->setEditorOpen(false);

    form->RunMenuCommand({MenuCommand::Mode});
    m.prepare(form->CurrentMenuView());
    EXPECT_FALSE(m.temperFormatMenuAction()->isVisible());
    EXPECT_TRUE(m.clockFormatMenuAction()->isVisible());
    EXPECT_TRUE(m.action(MenuCommand::Mode)->isChecked());
    EXPECT_TRUE(m.action(MenuCommand::CFormat, 0)->isChecked());
    EXPECT_EQ(form->strZapros(), QStringLiteral("QvelA_204_D111"));
}

TEST_F(FrmMainCommands, ShowHideAndTopMostAreWrittenAtOnce) {
    load();
    // The caption names what the command will do, not the present state: a visible label offers
    // "Скрыть". It is read here without prepare(), so the command itself has to keep it current.
    EXPECT_EQ(form->popupMenu().action(MenuCommand::Show)->text(), QStringLiteral("Скрыть"));
    form->RunMenuCommand({MenuCommand::Show});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(general("Show"), QStringLiteral("0"));
    EXPECT_EQ(form->popupMenu().action(MenuCommand::Show)->text(), QStringLiteral("Показать"));
    EXPECT_EQ(form->strZapros(), QStringLiteral("QvelA_204_E111"));
    // Hidden, the label comes back through the tray icon's left press.
    emit tray->leftPressed();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(general("Show"), QStringLiteral("1"));

    // Top is a switch and starts switched on, so the first run writes 0 and the second 1; the
    // window flag has to follow both times.
    form->RunMenuCommand({MenuCommand::Top});
    EXPECT_EQ(general("WinTop"), QStringLiteral("0"));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    form->RunMenuCommand({MenuCommand::Top});
    EXPECT_EQ(general("WinTop"), QStringLiteral("1"));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// The number is a bit mask: 1 is Shift, 2 Ctrl and 4 Alt. Ctrl holds Esc back only without Alt: 2
// and 3 leave the program running, while 6 and 7 end it.
TEST_F(FrmMainCommands, EscEndsTheProgramExceptWithCtrl) {
    for (int shift : {2, 3}) {
        load();
        form->HandleKey(Qt::Key_Escape, shift);
        EXPECT_FALSE(form->isUnloaded()) << shift;
    }
    for (int shift : {0, 1, 4, 6, 7}) {
        // A form that has been unloaded cannot be tried again, so each value gets a new one.
        load();
        form->HandleKey(Qt::Key_Escape, shift);
        EXPECT_TRUE(form->isUnloaded()) << shift;
    }
}

TEST_F(FrmMainCommands, CtrlCAndCtrlVCarryTemplatesInBothForms) {
    load();
    // Ctrl+Shift (3) copies the readable text form, Ctrl alone (2) the Base64 form. Pasting makes
    // the same distinction.
    form->HandleKey(Qt::Key_C, 3);
    EXPECT_TRUE(clip.text().startsWith(QStringLiteral("Zq1(1|0|0|FF40CC|")));
    form->HandleKey(Qt::Key_C, 2);
    const QString base64 = BuildTemplate(form->labelStyle(), 0);
    EXPECT_EQ(clip.text(), base64);
    form->HandleKey(Qt::Key_C, 1); // Shift+C alone does nothing
    EXPECT_EQ(clip.text(), base64);

    // A second copy of the program takes the template.
    LabelStyle other;
    other.fontSize = 60;
    other.text.colour = 0x123456;
    int m = 3;
    // With 3 in `m` this is the readable form, so the same clipboard text is refused by Ctrl+V and
    // accepted by Ctrl+Shift+V.
    clip.setText(GetTemplate(other, m, nullptr));
    form->HandleKey(Qt::Key_V, 2); // Base64 expected: the plain text is refused
    ASSERT_EQ(messages.shown.size(), 1u);
    // The refused paste must leave the style as it was, not half applied.
    EXPECT_EQ(form->labelStyle().text.colour, 0xFF40CC);
    form->HandleKey(Qt::Key_V, 3);
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(form->labelStyle().text.colour, 0x123456);
    EXPECT_EQ(form->strZapros(), QStringLiteral("QvelA_204_4111"));
    // The font name is the face the label really uses (another one stands in for a missing Arial).
    EXPECT_EQ(ReadVidValue(QStringLiteral("Fnt"), QString()),
              form->labelStyle().fontName + QStringLiteral("|60|0|0|0|204"));
    EXPECT_EQ(form->templateModifiers(), 0);

    // While the editor is open Ctrl+V does nothing at all.
    form->setEditorOpen(true);
    clip.setText(QStringLiteral("garbage"));
    form->HandleKey(Qt::Key_V, 2);
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(FrmMainCommands, ServerTemplateRequestIsAnsweredInTheFormOfTheLastMenuOpening) {
    load();
    time.advance(1000); // the first poll, so the server's address is the one listened to
    ASSERT_FALSE(socket->sent.empty());
    // Polls go out through the same socket, so answers are looked for from this position on and
    // picked out by their "dmc@" prefix.
    const size_t polls = socket->sent.size();
    socket->deliver(QStringLiteral("dmc@hello"));
    // A "dmc@" message without the template mark is no request and gets no reply.
    EXPECT_EQ(socket->sent.size(), polls);
    form->setTemplateModifiers(3); // the menu was opened with Ctrl+Shift and another item chosen
    socket->deliver(QStringLiteral("dmc@Zq1(please"));
    socket->deliver(QStringLiteral("dmc@Zq1(")); // within the second: not answered
    time.advance(1000);
    socket->deliver(QStringLiteral("dmc@Zq1("));
    QStringList answers;
    for (size_t i = polls; i < socket->sent.size(); ++i)
        if (socket->sent[i].text.startsWith(QStringLiteral("dmc@")))
            answers << socket->sent[i].text;
    // Three requests were sent: the first and third are answered, the second falls within the same
    // second as the first.
    ASSERT_EQ(answers.size(), 2);
    // The 3 set above applies to one answer. The next request finds it used up and gets the Base64
    // form.
    EXPECT_TRUE(answers[0].startsWith(QStringLiteral("dmc@Zq1(1|")));
    EXPECT_EQ(answers[1], "dmc@" + BuildTemplate(form->labelStyle(), 0));
}

// Readings that come faster than they are stored: the newest held back reaches the registry as
// the program ends.
TEST_F(FrmMainCommands, TheNewestReadingIsStoredAtTheEnd) {
    load("[General]\r\nProvIP0=127.0.0.1:9\r\n");
    time.advance(1000);
    ASSERT_FALSE(socket->sent.empty());
    // Reads the registry anew at each call, so it shows what has been stored and not what the form
    // holds in memory.
    auto stored = [] {
        return GetRegString(RegRoot::CurrentUser, QStringLiteral("Software\\CtlTemper"),
                            QStringLiteral("Temper"));
    };
    socket->deliver(QStringLiteral("24.10.2012 18:40 1.5"));
    EXPECT_EQ(stored(), QStringLiteral("1.5"));
    time.advance(100);
    socket->deliver(QStringLiteral("24.10.2012 18:40 2.5"));
    EXPECT_EQ(stored(), QStringLiteral("1.5")) << "within 10 s of the last store";
    form->Unload();
    EXPECT_EQ(stored(), QStringLiteral("2.5"));
}

// A settings file with the largest numbers each key can hold starts the program as any other:
// the values are brought into range as they are read (under the sanitizers an overflow here
// ends the test).
TEST_F(FrmMainCommands, ASettingsFileOfExtremeNumbersStartsInRange) {
    // The folder has to exist beforehand: a snapshot into a missing configured folder fails, as a
    // later test shows.
    QDir().mkpath(dir.file("shots"));
    load("[General]\r\nPosMain=2147483647|2147483647\r\nScrShot=" +
         dir.file("shots/").toLocal8Bit() +
         "|1|40000000|../../escape/x_|3|0|0\r\n"
         "[Vid]\r\nTxt=1|2147483647|FF40CC|DefTxt.png|255|0|100|100|0|0\r\n"
         "Shd=1|-1|FFFF80|DefShd.png|100|4|4|0|100|100|0|0\r\n");
    // The fill of 2147483647 for the text ends as Texture and the -1 for the shadow as Colour, so
    // neither reaches the drawing code as an unknown mode.
    EXPECT_EQ(form->strZapros(), QStringLiteral("QvelA_204_C311"));
    EXPECT_EQ(form->labelStyle().text.fillMode, FillMode::Texture);
    EXPECT_EQ(form->labelStyle().shadow.fillMode, FillMode::Colour);
    // The 40000000 minutes are cut to 9999. The prefix with folder parts is replaced as a whole by
    // "ZqScr_", so the snapshot below lands inside the chosen folder.
    EXPECT_EQ(form->snapshotSettings().snapshotMinutes, 9999);
    EXPECT_EQ(form->snapshotSettings().snapshotPrefix, QStringLiteral("ZqScr_"));
    EXPECT_LE(form->pos().x(), kWindowPosLimit);
    EXPECT_LE(form->pos().y(), kWindowPosLimit);
    form->RunMenuCommand({MenuCommand::ScrShort});
    EXPECT_TRUE(QFile::exists(dir.file("shots/ZqScr_0000.png")));
}

// The counted name the form asks for next is a FIFO and the one after a link: the snapshot
// passes over both (opening the FIFO would have frozen the program) and says where it went.
TEST_F(FrmMainCommands, ASnapshotPassesOverAFifoAndALinkAtTheNextNames) {
    QDir().mkpath(dir.file("shots"));
    // The target of the link. Its text is compared at the end, because writing through the link
    // would replace it with picture data.
    dir.write("elsewhere.txt", "not a picture");
    const QByteArray shots = QFile::encodeName(dir.file("shots/"));
    // File names are the prefix plus the counter in four digits, so these two take the names for
    // counters 0 and 1.
    ASSERT_EQ(::mkfifo((shots + "K_0000.png").constData(), 0644), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file("elsewhere.txt")).constData(),
                        (shots + "K_0001.png").constData()),
              0);
    load("[General]\r\nScrShot=" + shots + "|0|5|K_|3|0|0\r\n");
    form->RunMenuCommand({MenuCommand::ScrShort});
    ASSERT_EQ(tray->messages.size(), 1);
    EXPECT_EQ(tray->messages[0], QStringLiteral("Снимок сохранён\n") +
                                     QDir::toNativeSeparators(dir.file("shots/K_0002.png")));
    EXPECT_FALSE(QImage(dir.file("shots/K_0002.png")).isNull());
    EXPECT_EQ(dir.read("elsewhere.txt"), "not a picture");
    // The names skipped count as used: 0 and 1 are passed over, 2 is written, and the next
    // snapshot begins at 3.
    EXPECT_EQ(form->snapshotSettings().snapshotCounter, 3);
}

TEST_F(FrmMainCommands, ReadingInClockModeUpdatesOnlyTheTray) {
    load("[General]\r\nMode=1\r\nTmprFrmt=4\r\n");
    const QString clock = form->labelStyle().labelText;
    EXPECT_EQ(clock, QStringLiteral("18.33"));
    const int icons = tray->iconChanges;
    form->setReading(-12.4, QDateTime(QDate(2013, 3, 7), QTime(14, 5)));
    // The same reading is first set and then reported as received; together they may change the
    // icon once.
    form->TemperReceive(-12.4, QDateTime(QDate(2013, 3, 7), QTime(14, 5)));
    EXPECT_EQ(form->labelStyle().labelText, clock);
    EXPECT_EQ(tray->tip, QStringLiteral("-12.4 °C\r\n7.03.2013 в 14:05"));
    EXPECT_EQ(tray->iconChanges, icons + 1);
    // The separator alternates between a dot and a colon. After 1.3 s it has changed while the
    // minute is still 33, which shows that the clock display goes on running after a reading.
    time.advance(1300);
    EXPECT_EQ(form->labelStyle().labelText, QStringLiteral("18:33"));
}

// With 1 for Shift, 2 for Ctrl and 4 for Alt, a snapshot is taken for 1, 4 and 6 but not for 0, 2
// or 3: Ctrl blocks Shift+F5, yet not Alt+F5.
TEST_F(FrmMainCommands, ShiftOrAltF5SavesASnapshotPlainAndCtrlF5DoNot) {
    QDir().mkpath(dir.file("shots"));
    load("[General]\r\nScrShot=" + dir.file("shots/").toLocal8Bit() + "|0|5|K_|3|0|0\r\n");
    auto shots = [&] { return QDir(dir.file("shots")).entryList(QDir::Files).size(); };
    // Taken after load(), so anything written during start-up is not blamed on the snapshots.
    const QByteArray before = dir.read("Quillon.ini");
    form->HandleKey(Qt::Key_F5, 0);
    form->HandleKey(Qt::Key_F5, 2);
    form->HandleKey(Qt::Key_F5, 3);
    EXPECT_EQ(shots(), 0);
    form->HandleKey(Qt::Key_F5, 1);
    EXPECT_EQ(shots(), 1);
    form->HandleKey(Qt::Key_F5, 4);
    form->HandleKey(Qt::Key_F5, 6);
    EXPECT_EQ(shots(), 3);
    EXPECT_TRUE(QFile::exists(dir.file("shots/K_0002.png")));
    // The keyboard snapshot leaves the snapshot settings as they were.
    EXPECT_EQ(dir.read("Quillon.ini"), before);
    // Each one the user asked for says where it went.
    ASSERT_EQ(tray->messages.size(), 3);
    EXPECT_EQ(tray->messages.back(), QStringLiteral("Снимок сохранён\n") +
                                         QDir::toNativeSeparators(dir.file("shots/K_0002.png")));
}

TEST_F(FrmMainCommands, OnlyTheSnapshotsTheUserAsksForAreAnnounced) {
    QDir().mkpath(dir.file("shots"));
    // Periodic saving every minute.
    load("[General]\r\nScrShot=" + dir.file("shots/").toLocal8Bit() + "|1|1|P_|3|0|0\r\n");
    auto shots = [&] { return QDir(dir.file("shots")).entryList(QDir::Files).size(); };
    // One second more than the period, so the first periodic snapshot is certainly due.
    time.advance(61 * 1000);
    ASSERT_GE(shots(), 1) << "no periodic snapshot";
    EXPECT_TRUE(tray->messages.isEmpty());
    const int before = shots();
    form->RunMenuCommand({MenuCommand::ScrShort});
    EXPECT_EQ(shots(), before + 1);
    ASSERT_EQ(tray->messages.size(), 1);
    EXPECT_TRUE(tray->messages.front().startsWith(QStringLiteral("Снимок сохранён\n")));
}

// A snapshot that cannot be saved says so and why; a periodic one says it once, until a
// snapshot has succeeded again. Here the folder goes away while the program runs.
TEST_F(FrmMainCommands, FailedSnapshotsAreToldPeriodicOnesOnceUntilOneSucceeds) {
    QDir().mkpath(dir.file("shots"));
    load("[General]\r\nScrShot=" + dir.file("shots/").toLocal8Bit() + "|1|1|P_|3|0|0\r\n");
    // Removed only after load(), so start-up still sees a valid folder and the failure comes from
    // the saving itself.
    ASSERT_TRUE(QDir(dir.file("shots")).removeRecursively());
    const QString failed = QStringLiteral("Снимок не сохранён\n");
    time.advance(60 * 1000);
    ASSERT_EQ(tray->messages.size(), 1);
    // The message names the file that would have been written, with the counter still at 0,
    // followed by the reason.
    EXPECT_EQ(tray->messages[0], failed + QDir::toNativeSeparators(dir.file("shots/P_0000.png")) +
                                     QStringLiteral("\nПапка не найдена."));
    // Three more periods pass, each with a failed attempt that stays silent.
    time.advance(3 * 60 * 1000);
    EXPECT_EQ(tray->messages.size(), 1) << "the periodic failure is told once";
    form->RunMenuCommand({MenuCommand::ScrShort});
    ASSERT_EQ(tray->messages.size(), 2) << "the one asked for is always answered";
    EXPECT_TRUE(tray->messages[1].startsWith(failed));

    QDir().mkpath(dir.file("shots"));
    // The successful save says nothing but ends the silence, so the failure after the next removal
    // is reported again.
    time.advance(60 * 1000);
    EXPECT_EQ(tray->messages.size(), 2) << "a periodic success stays quiet";
    EXPECT_EQ(QDir(dir.file("shots")).entryList(QDir::Files).size(), 1);
    ASSERT_TRUE(QDir(dir.file("shots")).removeRecursively());
    time.advance(60 * 1000);
    ASSERT_EQ(tray->messages.size(), 3) << "after a success a failure is news again";
    EXPECT_TRUE(tray->messages[2].startsWith(failed));
}

TEST_F(FrmMainCommands, VidAndDoubleClickOpenOneEditorThatFollowsLive) {
    load();
    // Clipboard text would enable pasting, so the false below can only come from the open editor;
    // the same text enables it again once the editor is closed.
    clip.setText(QStringLiteral("Zq1(x)"));
    form->RunMenuCommand({MenuCommand::Vid});
    // A QPointer becomes null when the editor is deleted, which makes its end visible without
    // touching a dead object.
    QPointer<frmVid> editor = form->editor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(form->editorOpen());
    EXPECT_FALSE(form->CurrentMenuView().pasteEnabled);
    // Opening it again only raises it.
    QTest::mouseDClick(form.get(), Qt::LeftButton);
    form->RunMenuCommand({MenuCommand::Vid});
    EXPECT_EQ(form->editor(), editor.data());

    const LabelStyle before = form->labelStyle();
    const QSize small = form->labelWindow()->image().size();
    // The scroll bar runs in negative values: -300 is font size 300. The label follows at once,
    // before anything is confirmed.
    editor->scrlFontSize->setValue(-300);
    EXPECT_GT(form->labelWindow()->image().width(), small.width());
    QTest::keyClick(editor, Qt::Key_Escape);
    // The closed editor is deleted through a deferred delete event, which has to be delivered by
    // hand because the test runs no event loop of its own.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
    EXPECT_FALSE(form->editorOpen());
    EXPECT_EQ(form->labelStyle().fontSize, before.fontSize);
    EXPECT_EQ(form->labelWindow()->image().size(), small);
    EXPECT_TRUE(form->CurrentMenuView().pasteEnabled);

    QTest::mouseDClick(form.get(), Qt::LeftButton);
    ASSERT_TRUE(form->editor());
    form->editor()->scrlFontSize->setValue(-200);
    // Return keeps the live change and stores it, where Esc put the old style back. The size is
    // the second field of Fnt, hence section 1.
    QTest::keyClick(form->editor(), Qt::Key_Return);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->editor(), nullptr);
    EXPECT_EQ(ReadVidValue(QStringLiteral("Fnt"), {}).section(u'|', 1, 1), QStringLiteral("200"));
    form->Unload();
}

TEST_F(FrmMainCommands, FailedWritesAreToldOnceAndTheProgramGoesOn) {
    load("[General]\r\nMode=0\r\nWinTop=1\r\n");
    // What has already been reported is remembered outside the form, so an earlier test could
    // otherwise suppress the box expected here.
    ForgetSettingsWriteFailuresForTesting();
    const QByteArray before = dir.read("Quillon.ini");
    SetAtomicWriteFailureForTesting(3);
    form->RunMenuCommand({MenuCommand::Mode});
    form->RunMenuCommand({MenuCommand::Top});
    form->RunMenuCommand({MenuCommand::Mode});
    // The box is shown from the event loop, after the commands have returned; without this call
    // the count would still be 0.
    QCoreApplication::processEvents();
    SetAtomicWriteFailureForTesting(-1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_TRUE(messages.shown[0].text.contains(QDir::toNativeSeparators(dir.file("Quillon.ini"))));
    // A failed write leaves the old file whole, byte for byte.
    EXPECT_EQ(dir.read("Quillon.ini"), before);
    // The commands themselves took effect, and a later write that works saves again.
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    form->RunMenuCommand({MenuCommand::Top});
    QCoreApplication::processEvents();
    EXPECT_EQ(general("WinTop"), QStringLiteral("1"));
    EXPECT_EQ(messages.shown.size(), 1u);
    // A failure at exit is only logged: a box then would hold up the end.
    ForgetSettingsWriteFailuresForTesting();
    SetAtomicWriteFailureForTesting(3);
    // The record of failures was cleared just before, so the missing second box is due to the
    // program ending and not to the rule of telling a failure once.
    form->Unload();
    QCoreApplication::processEvents();
    SetAtomicWriteFailureForTesting(-1);
    EXPECT_EQ(messages.shown.size(), 1u);
    // The record outlives this test, so it is cleared for whichever test runs next.
    ForgetSettingsWriteFailuresForTesting();
}
