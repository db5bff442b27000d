/*
 * Drives the options dialog on a real main window whose clock, clipboard, tray and socket are
 * fakes and whose files lie in a temporary folder. A test calls load to write the files and start
 * the window, then open, then works the controls through ui(); general and registryCorrection read
 * back what was stored. The checks separate three moments: what a control changes at once, what
 * "Ввод" stores, and what cancelling puts back. The order load, open, ui() is binding, because
 * ui() reaches through the open dialog.
 */
#include "options/correction.h"
#include "options/frmoptions.h"

#include "app/frmmain.h"
#include "client/ctltemper.h"
#include "core/autorun.h"
#include "core/settings.h"
#include "editor/colordialog.h"
#include "platform/cp1251.h"
#include "platform/registry.h"
#include "tests/support/fakeclipboard.h"
#include "tests/support/faketray.h"
#include "tests/support/manualtime.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/offlineform.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testapplication.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>

// The options dialog on the main window it belongs to, driven as a user drives it.

namespace {

// The key that holds the temperature correction, which is stored apart from the settings file. The
// test that prepares a registry file writes the same path as a section name.
const QString kRegKey = QStringLiteral("Software\\CtlTemper");
const QDateTime kReadingTime(QDate(2013, 3, 7), QTime(14, 5));

// A left click where a user clicks: the indicator of a check box or option button (its middle may
// lie beyond the caption when a layout makes it wide), the middle of anything else.
void click(QAbstractButton* button) {
    const bool indicator = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    // The click lands 8 pixels in, or in the middle if the button is narrower than 16: a check box
    // 200 wide is hit at 8, one 10 wide at 5.
    const QPoint at = indicator ? QPoint(std::min(8, button->width() / 2), button->height() / 2)
                                : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

// Holds the main window and the fakes it runs on. A test may load more than once, with the
// fixture's own folder or another one, but resets `form` in between so that one window ends before
// the next starts.
class OptionsDialog : public ::testing::Test {
protected:
    void SetUp() override { widgetTestApp(); }
    // The colour dialog runner outlives a test, and one of them refers to a local variable of its
    // test, so it is taken out after each.
    void TearDown() override { SetColorDialogRunner({}); }

    // Starts the main window. An empty `ini` is a first start; the snapshot folder exists unless
    // `withSnapshotFolder` is false. `registry` is the user's registry file as it is found.
    void load(const QByteArray& ini, const QByteArray& registry = {},
              bool withSnapshotFolder = true, const TempFolder* in = nullptr) {
        // A folder passed in replaces the fixture's own, so one test can compare two starts that
        // share no files.
        const TempFolder& folder = in ? *in : dir;
        if (withSnapshotFolder)
            QDir(folder.path()).mkdir(QStringLiteral("ScrShots"));
        // With no text no file is written at all, and it is the missing file that makes a first
        // start.
        if (!ini.isEmpty())
            folder.write("Quillon.ini", ini);
        if (!registry.isEmpty()) {
            QDir(folder.path()).mkpath(QStringLiteral("config/Quillon"));
            folder.write("config/Quillon/registry.ini", registry);
        }
        // Must come last, since the window reads its settings and the correction while it starts.
        // It also supplies `socket` and `tray`, which are null until then.
        LoadOfflineForm(form, folder.path(), time, clip, socket, tray);
    }

    // Goes through the menu command as a user would and hands back the dialog, which stays open
    // while the test goes on.
    frmOptions* open() {
        form->RunMenuCommand({MenuCommand::Options});
        return form->optionsDialog();
    }
    // Needs an open dialog, as the pointer is not checked. Call it again after reopening instead
    // of keeping a reference from an earlier dialog.
    const frmOptions::Controls& ui() { return form->optionsDialog()->ui(); }

    QString general(const char* key) {
        return ReadGeneralValue(QString::fromLatin1(key), QStringLiteral("<none>"));
    }
    QString registryCorrection() {
        return GetRegString(RegRoot::CurrentUser, kRegKey, QStringLiteral("TCorrect"))
            .value_or(QStringLiteral("<none>"));
    }
    // The settings file as key = value, without the keys that only exit or the dialog's own
    // position write.
    std::map<QString, QString> storedKeys(const TempFolder& folder) {
        std::map<QString, QString> keys;
        for (const QString& line :
             fromCp1251(folder.read("Quillon.ini")).split(QStringLiteral("\r\n"))) {
            const qsizetype eq = line.indexOf(u'=');
            // Lines without "=", such as the section header, are skipped, and a value keeps any
            // later "=". The folder's path becomes "<dir>/", so files from two different folders
            // can be compared as equal.
            if (eq > 0)
                keys[line.left(eq)] =
                    line.mid(eq + 1).replace(folder.path(), QStringLiteral("<dir>/"));
        }
        return keys;
    }

    // The window is declared last and so is destroyed first, while the clock, the clipboard and
    // the folder it was given still exist.
    TempFolder dir;
    ManualTimeSource time;
    FakeClipboard clip;
    FakeTray* tray = nullptr;
    FakeSocket* socket = nullptr;
    std::unique_ptr<frmMain> form;
};

// A settings file that is not a first start, with a format that shows tenths.
const QByteArray kIni = "[General]\r\nTmprFrmt=4\r\n";

} // namespace

// Each step of the spinner reaches the client, the registry, the label and the tray tip without
// waiting for "Ввод". The reading of 12.0 already contains the correction of -1.5, so a change
// adds just the difference: -1.4 gives 12.1, and -0.9 gives 12.6.
TEST_F(OptionsDialog, CorrectionOpensOnTheSpinnerAndAppliesLive) {
    // German writes a decimal comma, so the points expected below show that the texts do not
    // follow the locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    load(kIni);
    form->client().setTemperCor(-1.5);
    form->setReading(12.0, kReadingTime);
    form->TemperReceive(form->valTemper(), form->valTime());
    EXPECT_EQ(form->labelStyle().labelText, QStringLiteral("+12.0 °C"));

    ASSERT_NE(open(), nullptr);
    // The spinner runs against the correction: a lower position means a higher correction, which
    // is why the up arrow is a step of subtraction.
    EXPECT_EQ(ui().scrlT->value(), -86);
    EXPECT_EQ(ui().lblTCor->text(), QStringLiteral("-1.5"));
    EXPECT_DOUBLE_EQ(form->client().TemperCor(), -1.5) << "opening applies nothing";

    // The up arrow of the spinner.
    ui().scrlT->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(ui().lblTCor->text(), QStringLiteral("-1.4"));
    EXPECT_DOUBLE_EQ(form->client().TemperCor(), -1.4);
    EXPECT_EQ(RegistryNumber(registryCorrection()), -1.4);
    EXPECT_EQ(form->labelStyle().labelText, QStringLiteral("+12.1 °C"));
    EXPECT_TRUE(tray->tip.startsWith(QStringLiteral("+12.1 °C"))) << tray->tip.toStdString();
    // A large step is half a degree.
    ui().scrlT->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(ui().lblTCor->text(), QStringLiteral("-0.9"));
    EXPECT_EQ(form->labelStyle().labelText, QStringLiteral("+12.6 °C"));
    // The default locale belongs to the whole process, so it is set back for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

// "Отмена", Esc and closing through the window system all undo the live correction.
TEST_F(OptionsDialog, EveryWayOfCancellingRestoresTheCorrection) {
    const std::pair<const char*, std::function<void(frmOptions&)>> ways[] = {
        {"button", [](frmOptions& d) { click(d.ui().chkOkCancel[0]); }},
        {"Esc", [](frmOptions& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"window system", [](frmOptions& d) { d.close(); }},
    };
    for (const auto& [name, cancel] : ways) {
        SCOPED_TRACE(name);
        // Each way gets a fresh window, so nothing left by the previous cancel can make the next
        // one pass.
        load(kIni);
        form->client().setTemperCor(-1.5);
        form->setReading(12.0, kReadingTime);
        frmOptions* d = open();
        ui().scrlT->setValue(SpinForCorrection(2.0));
        EXPECT_EQ(ui().lblTCor->text(), QStringLiteral("2.0"));
        EXPECT_DOUBLE_EQ(form->client().TemperCor(), 2.0);
        // The correction rises by 3.5, from -1.5 to 2.0, and the shown 12.0 rises with it to 15.5.
        EXPECT_EQ(form->labelStyle().labelText, QStringLiteral("+15.5 °C"));
        cancel(*d);
        EXPECT_EQ(form->optionsDialog(), nullptr);
        EXPECT_DOUBLE_EQ(form->client().TemperCor(), -1.5);
        // The live change had already stored 2.0, so cancelling has to write the old value back
        // and not merely drop the new one.
        EXPECT_EQ(RegistryNumber(registryCorrection()), -1.5);
        EXPECT_EQ(form->labelStyle().labelText, QStringLiteral("+12.0 °C"));
        // Nothing but the dialog's position reaches the settings file.
        EXPECT_EQ(general("Tray"), QStringLiteral("<none>"));
        EXPECT_EQ(general("ScrShot"), QStringLiteral("<none>"));
        EXPECT_NE(general("PosOpt"), QStringLiteral("<none>"));
        form.reset();
    }
}

// A stored correction may lie outside the spinner's range. The spinner then stands at its end
// while the caption and the client keep 25, so merely opening the dialog does not pull the value
// into range.
TEST_F(OptionsDialog, CorrectionBeyondTheSpinnerOpensAtItsEndShowingTheRealValue) {
    load(kIni, "[Software\\CtlTemper]\r\nTCorrect=\"25\"\r\n");
    ASSERT_DOUBLE_EQ(form->client().TemperCor(), 25);
    open();
    EXPECT_EQ(ui().scrlT->value(), kCorrectionSpinMinimum);
    EXPECT_EQ(ui().lblTCor->text(), QStringLiteral("25.0"));
    EXPECT_DOUBLE_EQ(form->client().TemperCor(), 25);
    // The first change of the spinner brings it back into its range.
    ui().scrlT->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The step counts from the spinner's end and not from 25, so one tenth less than 10 gives 9.9.
    EXPECT_EQ(ui().lblTCor->text(), QStringLiteral("9.9"));
    EXPECT_DOUBLE_EQ(form->client().TemperCor(), 9.9);
    QTest::keyClick(form->optionsDialog(), Qt::Key_Escape);
    // Cancelling returns the remembered number. Taken from the spinner's position it could not be
    // 25 again.
    EXPECT_DOUBLE_EQ(form->client().TemperCor(), 25);
}

// The two boxes belong to the digital icon, so choosing the classic one disables them and choosing
// digits enables them again. Each choice must reach the tray as exactly one new icon.
TEST_F(OptionsDialog, DigitalAndClassicIconEnableTheirBoxesAndRedrawTheTray) {
    load(kIni);
    form->setReading(-12.4, kReadingTime);
    open();
    EXPECT_TRUE(ui().optIconTray[1]->isChecked());
    EXPECT_TRUE(ui().chkTransparent->isEnabled());
    EXPECT_TRUE(ui().chkFontBold->isEnabled());
    // Kept as the picture to return to: after going to the classic icon and back, the digits must
    // match it pixel for pixel.
    const QImage digits = tray->icon.pixmap(16, 16).toImage();

    int changes = tray->iconChanges;
    click(ui().optIconTray[0]);
    EXPECT_FALSE(form->state().tray.digital);
    EXPECT_FALSE(ui().chkTransparent->isEnabled());
    EXPECT_FALSE(ui().chkFontBold->isEnabled());
    EXPECT_EQ(tray->iconChanges, changes + 1);
    EXPECT_NE(tray->icon.pixmap(16, 16).toImage(), digits);

    changes = tray->iconChanges;
    click(ui().optIconTray[1]);
    EXPECT_TRUE(form->state().tray.digital);
    EXPECT_TRUE(ui().chkTransparent->isEnabled());
    EXPECT_EQ(tray->iconChanges, changes + 1);
    EXPECT_EQ(tray->icon.pixmap(16, 16).toImage(), digits);

    // Not transparent: the yellow background of a negative reading shows.
    click(ui().chkTransparent);
    EXPECT_FALSE(form->state().tray.transparent);
    // The background colour is stored as 65535, which is 0x00FFFF with red in the lowest byte:
    // full red and full green, hence yellow.
    EXPECT_EQ(tray->icon.pixmap(16, 16).toImage().pixel(0, 0), qRgb(255, 255, 0));
    click(ui().chkFontBold);
    EXPECT_TRUE(form->state().tray.bold);

    // "Ввод" stores all of it.
    click(ui().chkOkCancel[1]);
    // Digits and bold are stored as 1 and transparency, switched off above, as 0. The four colours
    // nobody touched follow in decimal.
    EXPECT_EQ(general("Tray"), QStringLiteral("1|1|0|255|16776960|16711680|65535"));
}

// A patch applies the answered colour to the tray at once, and cancelling the options dialog puts
// the old one back. An unchanged answer and a cancelled colour dialog must both leave the icon
// alone.
TEST_F(OptionsDialog, ColourPatchesTakeTheAnsweredColourLiveAndCancelPutsThemBack) {
    load(kIni);
    form->setReading(5, kReadingTime);
    open();
    // No colour is negative, so -1 would show that the runner was never asked.
    int offered = -1;
    // Takes the place of the user in the colour dialog: it sets the answer, and its return value
    // says whether the dialog was accepted.
    SetColorDialogRunner([&](QColorDialog& d) {
        // The mask drops the alpha byte, which would otherwise be part of the number.
        offered = d.currentColor().rgb() & 0xFFFFFF;
        d.setCurrentColor(QColor(0, 128, 0));
        return true;
    });
    const int changes = tray->iconChanges;
    click(ui().picTIconColor[0]);
    EXPECT_EQ(offered, 0xFF0000) << "red, the digits' colour, is preselected";
    // This green reads the same in either byte order. The order shows in the red, offered as
    // 0xFF0000 but stored as 255.
    EXPECT_EQ(form->state().tray.colours[0], 0x008000u);
    EXPECT_EQ(tray->iconChanges, changes + 1);

    // The same colour answered again changes nothing.
    click(ui().picTIconColor[0]);
    EXPECT_EQ(tray->iconChanges, changes + 1);
    // A dialog that is cancelled changes nothing either.
    SetColorDialogRunner([](QColorDialog& d) {
        d.setCurrentColor(Qt::white);
        return false;
    });
    click(ui().picTIconColor[3]);
    // White was set in the dialog, but the runner returned false, so the fourth patch keeps its
    // yellow.
    EXPECT_EQ(form->state().tray.colours[3], 65535u);

    click(ui().chkOkCancel[0]);
    EXPECT_EQ(form->state().tray.colours[0], 255u);
}

// The box mends its text while keys arrive: zero and letters turn into 5, the fifth character of
// "12345" is not taken, and of "-7" just the 7 stays.
TEST_F(OptionsDialog, PeriodBoxTurnsNonPeriodsIntoFiveAndTakesFourCharacters) {
    load(kIni);
    open();
    QLineEdit* box = ui().txtScrSaveTime;
    EXPECT_EQ(box->text(), QStringLiteral("5"));
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"0", "5"}, {"abc", "5"}, {"30", "30"}, {"12345", "1234"}, {"-7", "7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // With everything selected the first key replaces the previous case's text instead of
        // adding to it.
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->text(), QString::fromLatin1(c.shown));
    }
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("45"));
    click(ui().chkOkCancel[1]);
    EXPECT_EQ(form->snapshotSettings().snapshotMinutes, 45);
    // The value starts with the folder; the 0 after it means no periodic snapshots, and 45 is the
    // period. The period is stored even while it is not in use.
    EXPECT_TRUE(general("ScrShot").startsWith(dir.path() + "ScrShots/|0|45|"));
}

// With fixed naming the prefix is the whole name, so an empty one would leave just ".png"; the
// default takes its place. Namings with a date still have a name without a prefix and let it stay
// empty.
TEST_F(OptionsDialog, FixedNamingWithAnEmptiedPrefixShowsTheDefaultPrefix) {
    load(kIni);
    open();
    // The sample shows a fixed moment and not the current time, so the expected names can be
    // written out. This naming puts the year first, the one at index 2 the day.
    EXPECT_EQ(ui().lblScrShName->text(), QStringLiteral("ZqScr_2012_10_24__18_33_00.png"));
    click(ui().optScrName[0]);
    EXPECT_EQ(ui().lblScrShName->text(), QStringLiteral("ZqScr_.png"));
    ui().txtScrPref->selectAll();
    QTest::keyClick(ui().txtScrPref, Qt::Key_Backspace);
    EXPECT_EQ(ui().txtScrPref->text(), QStringLiteral("ZqScr_"));
    EXPECT_EQ(form->snapshotSettings().snapshotPrefix, QStringLiteral("ZqScr_"));
    // The date namings keep an empty prefix.
    click(ui().optScrName[2]);
    ui().txtScrPref->clear();
    EXPECT_EQ(ui().txtScrPref->text(), QString());
    EXPECT_EQ(ui().lblScrShName->text(), QStringLiteral("24_10_2012__18_33_00.png"));
    QTest::keyClicks(ui().txtScrPref, QStringLiteral("Out_"));
    EXPECT_EQ(ui().lblScrShName->text(), QStringLiteral("Out_24_10_2012__18_33_00.png"));
}

// A prefix that would put the files in another folder is refused as it is typed, as a folder
// that cannot be used is: the box keeps the prefix in force.
TEST_F(OptionsDialog, APrefixThatLeavesTheFolderIsRefused) {
    load("[General]\r\nScrShot=|0|5|N_|3|0|0\r\n");
    open();
    for (const char* typed : {"../x_", "sub/x_", "a\\b"}) {
        // Starts each case from an accepted prefix, so what an earlier case left in the box cannot
        // influence it.
        ui().txtScrPref->setText(QStringLiteral("N_"));
        ui().txtScrPref->selectAll();
        QTest::keyClicks(ui().txtScrPref, QString::fromLatin1(typed));
        // Keys are judged one by one, so harmless letters of a refused text may stay. The checks
        // therefore look for separators and double dots and do not expect an exact text.
        EXPECT_FALSE(ui().txtScrPref->text().contains(u'/')) << typed;
        EXPECT_FALSE(ui().txtScrPref->text().contains(u'\\')) << typed;
        EXPECT_FALSE(ui().txtScrPref->text().contains(QStringLiteral(".."))) << typed;
        EXPECT_TRUE(IsSafeSnapshotPrefix(form->snapshotSettings().snapshotPrefix)) << typed;
    }
    ui().txtScrPref->selectAll();
    // A single dot within the prefix is allowed; the refusal concerns two in a row.
    QTest::keyClicks(ui().txtScrPref, QStringLiteral("a.b_"));
    EXPECT_EQ(form->snapshotSettings().snapshotPrefix, QStringLiteral("a.b_"));
    EXPECT_EQ(ui().lblScrShName->text(), QStringLiteral("a.b_0000.png"));
}

TEST_F(OptionsDialog, SampleNameUsesNoCounterValueAndUncheckingZeroResetsUntilCancel) {
    // The fields are folder, periodic or not, minutes, prefix, naming, counter and whether the
    // counter is kept. Here naming 3 is the numbered one, the counter stands at 42 and it is kept.
    load("[General]\r\nScrShot=|0|5|N_|3|42|1\r\n");
    // A reference to the window's own settings, so each check below sees their present state and
    // not a copy from before the dialog.
    const SnapshotSettings& s = form->snapshotSettings();
    ASSERT_EQ(s.snapshotCounter, 42);
    open();
    EXPECT_TRUE(ui().optScrName[3]->isChecked());
    EXPECT_TRUE(ui().chkSaveScrNum->isChecked());
    EXPECT_EQ(ui().lblScrShName->text(), QStringLiteral("N_0042.png"));
    QTest::keyClicks(ui().txtScrPref, QStringLiteral("x"));
    // The sample is drawn anew for the longer prefix but still shows 42: showing a name must not
    // use up a number.
    EXPECT_EQ(ui().lblScrShName->text(), QStringLiteral("N_x0042.png"));
    EXPECT_EQ(s.snapshotCounter, 42);

    click(ui().chkSaveScrNum);
    // Clearing the box resets the counter at once, and the sample falls to 0000. Both the number
    // and the flag have to come back on cancel, or the next snapshots would start again from zero.
    EXPECT_EQ(s.snapshotCounter, 0);
    EXPECT_EQ(s.snapshotKeepCounter, 0);
    EXPECT_EQ(ui().lblScrShName->text(), QStringLiteral("N_x0000.png"));

    click(ui().chkOkCancel[0]);
    EXPECT_EQ(s.snapshotCounter, 42);
    EXPECT_EQ(s.snapshotKeepCounter, 1);
    EXPECT_EQ(s.snapshotPrefix, QStringLiteral("N_"));
}

// On a first start there are no earlier settings to return to, so "Отмена" stores the same as
// "Ввод". The test makes the same choices twice in separate folders, once for each button, and
// compares the two files.
TEST_F(OptionsDialog, AtAFirstStartCancelStoresWhatEnterStores) {
    TempFolder other;
    const TempFolder* folders[2] = {&dir, &other};
    std::map<QString, QString> stored[2];
    for (int button = 0; button < 2; ++button) {
        load({}, {}, true, folders[button]);
        ASSERT_TRUE(form->state().firstRun);
        ASSERT_NE(form->optionsDialog(), nullptr) << "a first start opens the dialog";
        ui().cmbProv->setCurrentIndex(1);
        click(ui().chkVer);
        click(ui().optIconTray[0]);
        click(ui().optSaveEvent[1]);
        click(ui().chkOkCancel[button]);
        EXPECT_FALSE(form->state().firstRun);
        EXPECT_EQ(form->client().Prov(), 1);
        EXPECT_TRUE(form->snapshotTimerRunning()) << "periodic snapshots start after the dialog";
        // Read while the window still exists, so that nothing written at its end can get into the
        // comparison.
        stored[button] = storedKeys(*folders[button]);
        form.reset();
    }
    EXPECT_EQ(stored[0], stored[1]);
    // Two files that both lacked a key would also be equal, so the presence of each key is checked
    // separately.
    for (const char* key : {"Prov", "VerChk", "ARun", "Tray", "ScrShot", "PosOpt"})
        EXPECT_EQ(stored[0].count(QString::fromLatin1(key)), 1u) << key;
    EXPECT_EQ(stored[0]["Prov"], QStringLiteral("1"));
    EXPECT_EQ(stored[0]["VerChk"], QStringLiteral("0"));
    EXPECT_EQ(stored[0]["ARun"], QStringLiteral("0"));
    // The classic icon was chosen, so digits and bold are 0, while transparency keeps its default
    // of 1.
    EXPECT_EQ(stored[0]["Tray"], QStringLiteral("0|0|1|255|16776960|16711680|65535"));
    // The 1 after the folder is the periodic choice clicked above. The 5 minutes, the prefix and
    // naming 1 are the defaults.
    EXPECT_EQ(stored[0]["ScrShot"], QStringLiteral("<dir>/ScrShots/|1|5|ZqScr_|1|0|0"));
}

TEST_F(OptionsDialog, FirstStartIsSeenAlthoughTheSnapshotFallbackCreatesTheFile) {
    // Without the snapshot folder the start itself writes the settings file. A first start must
    // therefore be recognised before that, as the file's existence proves nothing afterwards.
    load({}, {}, false);
    EXPECT_TRUE(dir.exists("Quillon.ini"));
    EXPECT_TRUE(form->state().firstRun);
    ASSERT_NE(form->optionsDialog(), nullptr);
    EXPECT_TRUE(form->optionsDialog()->isVisible());
    QTest::keyClick(form->optionsDialog(), Qt::Key_Return);
    EXPECT_EQ(form->optionsDialog(), nullptr);
    EXPECT_EQ(general("Prov"), QStringLiteral("0"));
}

// The chosen server stays a wish of the dialog until "Ввод": polls sent while it is open still go
// to the old address, and the stored key is untouched.
TEST_F(OptionsDialog, ServerChoiceWaitsForEnterAndTheNextPollGoesToIt) {
    // Both entries on loopback: nothing may ever be sent elsewhere.
    load("[General]\r\nProvIP0=127.0.0.2\r\nProvIP1=127.0.0.3\r\n");
    time.advance(1000);
    ASSERT_FALSE(socket->sent.empty());
    EXPECT_EQ(socket->sent.back().host, QStringLiteral("127.0.0.2"));
    open();
    EXPECT_EQ(ui().cmbProv->count(), 2);
    EXPECT_EQ(ui().cmbProv->itemText(0), QStringLiteral("Интернет"));
    EXPECT_EQ(ui().cmbProv->itemText(1), QStringLiteral("Локальный"));
    EXPECT_EQ(ui().cmbProv->currentIndex(), 0);
    EXPECT_EQ(form->client().Prov(), 0) << "filling the list puts the selection back";

    ui().cmbProv->setCurrentIndex(1);
    time.advance(20000);
    EXPECT_EQ(form->client().Prov(), 0);
    EXPECT_EQ(socket->sent.back().host, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(general("Prov"), QStringLiteral("<none>"));

    QTest::keyClick(form->optionsDialog(), Qt::Key_Enter);
    EXPECT_EQ(form->client().Prov(), 1);
    EXPECT_EQ(form->state().providerIndex, 1);
    EXPECT_EQ(general("Prov"), QStringLiteral("1"));
    // The count from before the wait makes sure that the last entry is a new poll and not the one
    // already checked.
    const std::size_t before = socket->sent.size();
    time.advance(20000);
    ASSERT_GT(socket->sent.size(), before);
    EXPECT_EQ(socket->sent.back().host, QStringLiteral("127.0.0.3"));
    for (const FakeSocket::Sent& s : socket->sent)
        EXPECT_TRUE(s.host.startsWith(QStringLiteral("127."))) << s.host.toStdString();
}

TEST_F(OptionsDialog, TheAddressLineShowsEachEntrysListChecksItAsTypedAndEnterAppliesIt) {
    // Both entries on loopback: the built-in lists are never in force here.
    load("[General]\r\nProvIP0=127.0.0.2\r\nProvIP1=127.0.0.3\r\n");
    open();
    QLineEdit* line = ui().txtProvIP;
    QLabel* hint = ui().lblProvIPHint;
    EXPECT_EQ(line->text(), QStringLiteral("127.0.0.2"));
    // isVisibleTo asks whether the hint would show within the dialog, whatever the state of the
    // windows above it.
    EXPECT_FALSE(hint->isVisibleTo(form->optionsDialog()));
    ui().cmbProv->setCurrentIndex(1);
    EXPECT_EQ(line->text(), QStringLiteral("127.0.0.3"));

    // A bad port is told at once, and "Ввод" is refused with a message until it is mended.
    line->selectAll();
    // 99999 lies above 65535, the highest port number there is.
    QTest::keyClicks(line, QStringLiteral("127.0.0.4:99999"));
    EXPECT_TRUE(hint->isVisibleTo(form->optionsDialog()));
    EXPECT_TRUE(hint->text().contains(QStringLiteral("порт"))) << hint->text().toStdString();
    ui().cmbProv->setCurrentIndex(0); // the refusal brings the bad entry back into view
    {
        // Has to exist before Enter is pressed, because the refusal shows a message box that the
        // recorder takes instead of the screen.
        MessageRecorder boxes;
        QTest::keyClick(line, Qt::Key_Enter);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(boxes.shown[0].text.startsWith(hint->text()))
            << boxes.shown[0].text.toStdString();
    }
    ASSERT_NE(form->optionsDialog(), nullptr);
    // The refusal has switched the list back from entry 0 to entry 1, so the user sees the text
    // that is at fault. Nothing was stored.
    EXPECT_EQ(ui().cmbProv->currentIndex(), 1);
    EXPECT_EQ(line->text(), QStringLiteral("127.0.0.4:99999"));
    EXPECT_EQ(general("ProvIP1"), QStringLiteral("127.0.0.3"));

    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("127.0.0.4:40000, localhost"));
    EXPECT_FALSE(hint->isVisibleTo(form->optionsDialog()));
    time.advance(20000);
    EXPECT_NE(socket->sent.back().host, QStringLiteral("127.0.0.4")) << "applied only on Enter";
    QTest::keyClick(line, Qt::Key_Enter);
    EXPECT_EQ(form->optionsDialog(), nullptr);
    // The list is stored in a tidied form, without the space after the comma. The entry that was
    // not edited keeps its text.
    EXPECT_EQ(general("ProvIP1"), QStringLiteral("127.0.0.4:40000,localhost"));
    EXPECT_EQ(general("ProvIP0"), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(general("Prov"), QStringLiteral("1"));
    const std::size_t before = socket->sent.size();
    time.advance(20000);
    ASSERT_GT(socket->sent.size(), before);
    // The first address of the list is the one polled, with the port typed behind it; localhost is
    // not reached here.
    EXPECT_EQ(socket->sent.back().host, QStringLiteral("127.0.0.4"));
    EXPECT_EQ(socket->sent.back().port, 40000);
    // The next opening shows the list as stored.
    open();
    EXPECT_EQ(ui().txtProvIP->text(), QStringLiteral("127.0.0.4:40000,localhost"));
    for (const FakeSocket::Sent& s : socket->sent)
        EXPECT_TRUE(s.host.startsWith(QStringLiteral("127."))) << s.host.toStdString();
}

// An entry nobody edited is not checked, so the remark after the address neither raises the hint
// nor blocks "Ввод", and it is kept letter by letter while another setting is stored.
TEST_F(OptionsDialog, AListWrittenByHandThatTheLineWouldRefuseIsKeptWhenLeftAlone) {
    load("[General]\r\nProvIP0=127.0.0.2:25002 ; by hand\r\nProvIP1=127.0.0.3\r\n");
    open();
    EXPECT_FALSE(ui().lblProvIPHint->isVisibleTo(form->optionsDialog()));
    MessageRecorder boxes;
    ui().chkVer->setChecked(false);
    QTest::keyClick(form->optionsDialog(), Qt::Key_Enter);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(form->optionsDialog(), nullptr);
    EXPECT_EQ(general("ProvIP0"), QStringLiteral("127.0.0.2:25002 ; by hand"));
    EXPECT_EQ(general("VerChk"), QStringLiteral("0"));
}

// The message about a bad address belongs to "Ввод". Esc must close without it, even with an
// unusable text in the line.
TEST_F(OptionsDialog, CancelLeavesTheAddressesAsTheyWereWhateverWasTyped) {
    load("[General]\r\nProvIP0=127.0.0.2\r\nProvIP1=127.0.0.3\r\n");
    open();
    ui().txtProvIP->selectAll();
    QTest::keyClicks(ui().txtProvIP, QStringLiteral("bad host"));
    MessageRecorder boxes;
    QTest::keyClick(form->optionsDialog(), Qt::Key_Escape);
    EXPECT_EQ(form->optionsDialog(), nullptr);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(general("ProvIP0"), QStringLiteral("127.0.0.2"));
    time.advance(20000);
    EXPECT_EQ(socket->sent.back().host, QStringLiteral("127.0.0.2"));
}

// The box follows what is really on disk: "ARun" becomes 1 when the entry was written, and 0 when
// it was removed or could not be written.
TEST_F(OptionsDialog, AutorunWritesAndRemovesTheAutostartEntryAndRecordsWhatItFinds) {
    TempFolder xdg;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", xdg.path().toLocal8Bit());
    load(kIni);
    // Comes after load and clears the folder set for the configuration, so that XDG_CONFIG_HOME
    // decides where the entry goes. The ASSERT below confirms the place before anything is
    // written.
    SetUserConfigFolder({});
    const QString entry = xdg.file("autostart/Quillon2.desktop");
    ASSERT_EQ(AutoRunFile(), entry);

    open();
    EXPECT_FALSE(ui().chkAutoRun->isChecked());
    click(ui().chkAutoRun);
    click(ui().chkOkCancel[1]);
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(IsAutoRunSet(AppInfo::forFolder(dir.path())));
    EXPECT_TRUE(form->state().autoRun);
    EXPECT_EQ(general("ARun"), QStringLiteral("1"));

    open();
    EXPECT_TRUE(ui().chkAutoRun->isChecked());
    click(ui().chkAutoRun);
    click(ui().chkOkCancel[1]);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(form->state().autoRun);
    EXPECT_EQ(general("ARun"), QStringLiteral("0"));

    // A write that cannot happen (a file where the autostart folder belongs) records "0".
    QDir(xdg.file("autostart")).removeRecursively();
    xdg.write("autostart", "not a folder");
    open();
    click(ui().chkAutoRun);
    click(ui().chkOkCancel[1]);
    // The box was ticked, yet the recorded state is what was found after the attempt.
    EXPECT_FALSE(form->state().autoRun);
    EXPECT_EQ(general("ARun"), QStringLiteral("0"));
    open();
    EXPECT_FALSE(ui().chkAutoRun->isChecked());

    // A variable that was not set before must be removed again and not be left behind as an empty
    // one.
    if (previous.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previous);
}

TEST_F(OptionsDialog, TypedFolderThatCannotBeUsedGivesTheDefaultAndCreatesNothing) {
    QDir(dir.path()).mkdir(QStringLiteral("mine"));
    dir.write("a-file", "x");
    load(kIni);
    const QString fallback = dir.path() + "ScrShots/";
    // A usable folder gets its closing slash. A path that does not exist and one that is a file
    // both fall back to the default folder.
    const struct {
        QString typed;
        QString inForce;
    } cases[] = {
        {dir.path() + "mine", dir.path() + "mine/"},
        {dir.path() + "missing/deeper", fallback},
        {dir.path() + "a-file", fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        open();
        ui().txtScrSortDir->setText(c.typed);
        QTest::keyClick(form->optionsDialog(), Qt::Key_Return);
        EXPECT_EQ(form->snapshotSettings().snapshotFolder, c.inForce);
        EXPECT_TRUE(general("ScrShot").startsWith(c.inForce + "|"));
        // A second opening shows the folder in force and not what was typed, so the user can see
        // that the default took its place.
        open();
        EXPECT_EQ(ui().txtScrSortDir->text(), c.inForce);
        QTest::keyClick(form->optionsDialog(), Qt::Key_Escape);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "missing"));
    // The default folder itself is made by the first snapshot that needs it, not by the dialog.
    QDir(fallback).removeRecursively();
    open();
    ui().txtScrSortDir->setText(dir.path() + "missing");
    QTest::keyClick(form->optionsDialog(), Qt::Key_Return);
    EXPECT_EQ(form->snapshotSettings().snapshotFolder, fallback);
    EXPECT_FALSE(QFileInfo::exists(fallback));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "missing"));
    // The first snapshot creates the folder and puts its one file there, which shows that the
    // fallback works although it did not exist.
    form->mnuScrShortClick();
    EXPECT_EQ(QDir(fallback).entryList(QDir::Files).size(), 1);
    // Leaving the box shows at once what "Ввод" would put in force.
    open();
    ui().txtScrSortDir->setText(dir.path() + "nowhere");
    // setText does not raise editingFinished, so the signal is sent by hand for what leaving the
    // box would do.
    emit ui().txtScrSortDir->editingFinished();
    EXPECT_EQ(ui().txtScrSortDir->text(), fallback);
}

// A period of two minutes is interrupted after one. The minute already spent does not count: after
// the dialog closes, nothing is taken at 119 seconds and the snapshot comes at 120.
TEST_F(OptionsDialog, PeriodicSnapshotsPauseWhileOpenAndRestartFromTheFullPeriod) {
    // Naming 0 gives a fixed name, so the file to look for is simply the prefix with its
    // extension.
    load("[General]\r\nScrShot=|1|2|P_|0|0|0\r\n");
    ASSERT_TRUE(form->snapshotTimerRunning());
    time.advance(60000);
    open();
    EXPECT_FALSE(form->snapshotTimerRunning());
    time.advance(180000);
    EXPECT_FALSE(dir.exists("ScrShots/P_.png")) << "no snapshot while the dialog is open";
    click(ui().chkOkCancel[0]);
    EXPECT_TRUE(form->snapshotTimerRunning());
    time.advance(119000);
    EXPECT_FALSE(dir.exists("ScrShots/P_.png"));
    time.advance(1000);
    EXPECT_TRUE(dir.exists("ScrShots/P_.png"));
}

// Ending the program takes the dialog away without running either button, so neither the tray
// choice nor the position is written.
TEST_F(OptionsDialog, MenuOpensOneDialogWithoutBlockingAndExitClosesItWithoutItsSteps) {
    load(kIni);
    frmOptions* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The same pointer shows that no second dialog was made.
    EXPECT_EQ(open(), d) << "a second \"Настройки\" raises the open dialog";
    click(ui().optIconTray[0]);
    ui().scrlT->setValue(SpinForCorrection(3.0));
    form->Unload();
    EXPECT_EQ(form->optionsDialog(), nullptr);
    // The correction was stored as it changed; the tray change ends with the program.
    EXPECT_EQ(RegistryNumber(registryCorrection()), 3.0);
    EXPECT_EQ(general("Tray"), QStringLiteral("<none>"));
    EXPECT_EQ(general("PosOpt"), QStringLiteral("<none>"));
}

TEST_F(OptionsDialog, StoredPositionIsRestoredAndWrittenBackWhenItCloses) {
    // The label low on the screen, clear of the stored place.
    load("[General]\r\nPosOpt=12|30\r\nPosMain=0|450\r\n");
    open();
    // Condition for the next check: if the stored place touched the label's glyphs, the dialog
    // would open somewhere else.
    ASSERT_FALSE(form->optionsDialog()->frameGeometry().intersects(form->glyphsOnScreen()));
    EXPECT_EQ(form->optionsDialog()->pos(), QPoint(12, 30));
    // Moved first, so that the stored value must come from the closing position and cannot be the
    // one read at the start.
    form->optionsDialog()->move(20, 40);
    QTest::keyClick(form->optionsDialog(), Qt::Key_Escape);
    EXPECT_EQ(general("PosOpt"), QStringLiteral("20|40"));
}

TEST_F(OptionsDialog, AStoredPositionOverTheGlyphsOpensBesideThemOnTheScreen) {
    // The label's glyphs stand in the top right of the default label at 0,0.
    load("[General]\r\nPosOpt=12|30\r\n");
    const QRect glyphs = form->glyphsOnScreen();
    open();
    const QRect dialog = form->optionsDialog()->frameGeometry();
    // Confirms with the dialog's real size that the stored place would cover the glyphs; otherwise
    // the checks below would pass without any avoiding.
    ASSERT_TRUE(QRect(QPoint(12, 30), dialog.size()).intersects(glyphs)) << "nothing to avoid";
    EXPECT_FALSE(dialog.intersects(glyphs))
        << dialog.x() << "," << dialog.y() << " over " << glyphs.x() << "," << glyphs.y();
    // Moving aside must not push the dialog over the edge of the usable screen.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(dialog));
    QTest::keyClick(form->optionsDialog(), Qt::Key_Escape);
}

TEST_F(OptionsDialog, CaptionsTooltipsAndTabOrderFollowTheFrames) {
    load(kIni);
    open();
    EXPECT_EQ(ui().chkVer->toolTip(), QStringLiteral("Вкл/Выкл проверку новой версии термометра"));
    EXPECT_EQ(ui().chkAutoRun->toolTip(),
              QStringLiteral("Вкл/Выкл запуска программы при входе в систему"));
    EXPECT_EQ(ui().fram[9]->title(), QStringLiteral("Настройки сохранения скриншотов"));
    EXPECT_EQ(ui().fram[3]->title(), QStringLiteral("Коррекция т-ры"));
    EXPECT_EQ(ui().chkOkCancel[1]->text(), QStringLiteral("Ввод"));
    EXPECT_EQ(ui().chkOkCancel[0]->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(ui().txtScrSaveTime->maxLength(), 4);
    // Tab goes through the frames: programme, tray icon, snapshots, then the buttons.
    const frmOptions::Controls& u = ui();
    // The order follows the layout and not the indices: the naming buttons come as 0, 3, 2, 1,
    // with the counter box right after the numbered naming it belongs to.
    const std::vector<const QWidget*> expected = {u.cmbProv,
                                                  u.txtProvIP,
                                                  u.chkVer,
                                                  u.chkAutoRun,
                                                  u.scrlT,
                                                  u.picTIconColor[0],
                                                  u.picTIconColor[1],
                                                  u.picTIconColor[2],
                                                  u.picTIconColor[3],
                                                  u.optIconTray[0],
                                                  u.optIconTray[1],
                                                  u.chkTransparent,
                                                  u.chkFontBold,
                                                  u.txtScrPref,
                                                  u.optScrName[0],
                                                  u.optScrName[3],
                                                  u.chkSaveScrNum,
                                                  u.optScrName[2],
                                                  u.optScrName[1],
                                                  u.optSaveEvent[1],
                                                  u.txtScrSaveTime,
                                                  u.optSaveEvent[0],
                                                  u.txtScrSortDir,
                                                  u.chkOkCancel[1],
                                                  u.chkOkCancel[0]};
    // First the list the dialog says it applied is compared, then the focus chain that Qt really
    // follows, since one could be right and the other wrong.
    const std::vector<QWidget*> applied = u.tabOrder();
    EXPECT_EQ(std::vector<const QWidget*>(applied.begin(), applied.end()), expected);
    QWidget* w = u.cmbProv;
    // Walks all 25 controls. The chain also holds widgets that take no focus, so the inner loop
    // passes over those until it reaches the next place where Tab could stop.
    for (const QWidget* e : expected) {
        EXPECT_EQ(w, e) << "at " << e->metaObject()->className();
        do
            w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus);
    }
}
