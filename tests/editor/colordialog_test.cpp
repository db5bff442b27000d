/*
 * Tests ShowColorDialog with a scripted runner in place of a user, and checks that Qt's own user
 * settings file is left alone. A global environment writes that file into a temporary folder
 * before the first test. scripted() builds a runner that copies what the dialog shows into a Seen
 * and may then pick colours, and the fixture removes the runner after each test. Custom colours
 * last for the whole process, so the test that expects them untouched has to run first.
 */
#include "editor/colordialog.h"

#include "tests/support/testapplication.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Qt's own "QtProject" user settings point into a folder of the test, pre-filled with custom
// colours another Qt program could have left there.
class QtUserSettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        widgetTestApp();
        ASSERT_TRUE(folder.isValid());
        // Has to come before foreign is created, because setPath has no effect on QSettings
        // objects that already exist.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
        QSettings foreign(QSettings::UserScope, QStringLiteral("QtProject"));
        // Opaque red in all sixteen places, where the first test expects black: a dialog that took
        // its colours from this file would be noticed.
        for (int i = 0; i < 16; ++i)
            foreign.setValue(QStringLiteral("Qt/customColors/%1").arg(i), 0xFFFF0000u);
        foreign.setValue(QStringLiteral("Other/key"), QStringLiteral("kept"));
        // Writes the file now, so that original holds the very bytes on disk that later tests
        // compare with.
        foreign.sync();
        fileName = foreign.fileName();
        original = readFile();
        ASSERT_FALSE(original.isEmpty());
    }
    static QByteArray readFile() {
        QFile f(fileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    static inline QString fileName;
    static inline QByteArray original;
};

// GoogleTest takes ownership of the environment. Initialising a namespace-scope constant registers
// it before main starts the tests.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtUserSettingsEnvironment);

struct Seen {
    QColor current;
    std::vector<QRgb> custom;
    bool native = true;
    QWidget* parent = nullptr;
};

// Runs the dialog as a user would: looks at it, optionally picks a colour and custom colours.
ColorDialogRunner scripted(Seen& seen, bool confirm, std::optional<QColor> pick = {},
                           std::vector<std::pair<int, QColor>> addCustom = {}) {
    // seen is captured by reference and must outlive the runner; pick and addCustom are copied, as
    // these parameters are gone by the time the dialog runs. The state is recorded before the
    // picks, so seen holds what the dialog opened with.
    return [&seen, confirm, pick, addCustom](QColorDialog& d) {
        seen.current = d.currentColor();
        seen.native = !d.testOption(QColorDialog::DontUseNativeDialog);
        seen.parent = d.parentWidget();
        seen.custom.clear();
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            seen.custom.push_back(QColorDialog::customColor(i).rgb());
        if (pick)
            d.setCurrentColor(*pick);
        for (const auto& [i, c] : addCustom)
            QColorDialog::setCustomColor(i, c);
        return confirm;
    };
}

class ColorDialogTest : public ::testing::Test {
protected:
    // Keeps a later test from calling a runner that refers to the Seen of a finished one.
    void TearDown() override { SetColorDialogRunner({}); }
};

// Declared first: in a whole-binary run it is the process's first opening.
TEST_F(ColorDialogTest, FirstOpeningHasSixteenBlackCustomColoursAndNotThoseOfOtherPrograms) {
    Seen seen;
    SetColorDialogRunner(scripted(seen, false));
    QWidget owner;
    EXPECT_EQ(ShowColorDialog(0x123456, &owner), 0x123456);
    ASSERT_EQ(seen.custom.size(), 16u);
    for (QRgb c : seen.custom)
        EXPECT_EQ(c, qRgb(0, 0, 0));
    EXPECT_FALSE(seen.native);
    EXPECT_EQ(seen.parent, &owner);
}

TEST_F(ColorDialogTest, PreselectsTheColourGivenInBgrOrder) {
    Seen seen;
    SetColorDialogRunner(scripted(seen, false));
    ShowColorDialog(0x0080FF, nullptr); // orange: red FF, green 80, blue 00
    EXPECT_EQ(seen.current, QColor(0xFF, 0x80, 0x00));
}

TEST_F(ColorDialogTest, ConfirmReturnsTheChosenColourAndCancelTheOneGiven) {
    struct Case {
        bool confirm;
        int expected;
    };
    // Red 1, green 2, blue 3 comes back as 0x030201, with red in the low byte. Cancelling gives
    // back the argument although a colour was picked.
    for (const Case& c : {Case{true, 0x030201}, Case{false, 0xFF40CC}}) {
        Seen seen;
        SetColorDialogRunner(scripted(seen, c.confirm, QColor(1, 2, 3)));
        EXPECT_EQ(ShowColorDialog(0xFF40CC, nullptr), c.expected) << c.confirm;
    }
}

TEST_F(ColorDialogTest, CustomColoursLastForTheProcessWhateverTheOutcome) {
    Seen seen;
    SetColorDialogRunner(scripted(seen, false, {}, {{3, QColor(10, 20, 30)}}));
    ShowColorDialog(0, nullptr);
    // 10, 20, 30 is 0A, 14, 1E in hex, which reads 0x1E140A with blue first. The dialog was
    // cancelled, yet the custom colour stays.
    EXPECT_EQ(CustomDialogColour(3), 0x1E140A);
    SetColorDialogRunner(scripted(seen, true, {}, {{15, QColor(255, 255, 255)}}));
    ShowColorDialog(0, nullptr);
    SetColorDialogRunner(scripted(seen, false));
    ShowColorDialog(0, nullptr);
    EXPECT_EQ(seen.custom[3], qRgb(10, 20, 30));
    EXPECT_EQ(seen.custom[15], qRgb(255, 255, 255));
    EXPECT_EQ(seen.custom[0], qRgb(0, 0, 0));
}

TEST_F(ColorDialogTest, QtProjectSettingsAreLeftExactlyAsTheyWere) {
    Seen seen;
    SetColorDialogRunner(scripted(seen, true, QColor(9, 9, 9), {{0, QColor(1, 1, 1)}}));
    ShowColorDialog(0, nullptr);
    EXPECT_EQ(QtUserSettingsEnvironment::readFile(), QtUserSettingsEnvironment::original);
}

TEST_F(ColorDialogTest, NoQtProjectSettingsFileIsCreated) {
    QFile::remove(QtUserSettingsEnvironment::fileName);
    Seen seen;
    SetColorDialogRunner(scripted(seen, true, {}, {{2, QColor(5, 6, 7)}}));
    ShowColorDialog(0, nullptr);
    EXPECT_FALSE(QFile::exists(QtUserSettingsEnvironment::fileName));
    // Puts the file back for tests that run later in this process. The check above is an EXPECT
    // and not an ASSERT, so this happens even when it fails.
    QFile f(QtUserSettingsEnvironment::fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QtUserSettingsEnvironment::original);
}

} // namespace
