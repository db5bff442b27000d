/*
 * Checks how the program registers itself to start at login through a desktop entry, using real
 * files in temporary folders. The fixture points the user's configuration folder at one folder and
 * the settings file at another, so a test can read back both the entry and the recorded ARun
 * value. Tests that change the state call ApplyAutoRun first and then ask IsAutoRunSet, whose
 * answer depends on the entry left by the earlier call.
 */
#include "core/autorun.h"

#include "core/settings.h"
#include "platform/registry.h"
#include "tests/support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

class AutoRunTest : public ::testing::Test {
protected:
    AutoRunTest() {
        SetUserConfigFolder(m_config.path());
        SetSettingsFile(m_app.file("Quillon.ini"));
    }
    // Both paths outlive the fixture object, so they are cleared here; otherwise a later test
    // would go on using this fixture's folders. The body runs before the two TempFolder members
    // are destroyed.
    ~AutoRunTest() override {
        SetUserConfigFolder(QString());
        SetSettingsFile(QString());
    }
    QString entry() const { return QString::fromUtf8(m_config.read("autostart/Quillon2.desktop")); }

    TempFolder m_config;
    TempFolder m_app;
};

TEST_F(AutoRunTest, CommandQuotesEveryArgumentAsDesktopEntriesRequire) {
    AppInfo app = AppInfo::forFolder("/opt/my apps/", {"/d", "a\"b", "50%", "$HOME", "c\\d"});
    // Two layers of escaping meet here. Quoting puts a backslash before a quote, dollar or
    // backslash, and the entry's string value then doubles each backslash: c\d becomes c\\d and
    // then c\\\\d. A percent sign is only doubled.
    EXPECT_EQ(AutoRunCommand(app),
              QStringLiteral(R"("/opt/my apps/quillon" "/d" "a\\"b" "50%%" "\\$HOME" "c\\\\d")"));
    EXPECT_EQ(AutoRunCommand(AppInfo::forFolder("/opt/q/")), QStringLiteral("\"/opt/q/quillon\""));
}

TEST_F(AutoRunTest, ApplyRecordsTheStateFoundAfterTheChange) {
    const AppInfo app = AppInfo::forFolder(m_app.path(), {"/d"});
    EXPECT_FALSE(IsAutoRunSet(app));
    EXPECT_TRUE(ApplyAutoRun(true, app));
    EXPECT_TRUE(IsAutoRunSet(app));
    EXPECT_EQ(ReadGeneralValue("ARun", "?"), QStringLiteral("1"));
    EXPECT_TRUE(entry().contains("\nExec=" + AutoRunCommand(app) + "\n"));
    EXPECT_TRUE(entry().startsWith("[Desktop Entry]\n"));

    // A start without the argument does not recognise the entry as its own.
    EXPECT_FALSE(IsAutoRunSet(AppInfo::forFolder(m_app.path())));

    // The result is the state found afterwards, not success: false here means the entry is gone.
    EXPECT_FALSE(ApplyAutoRun(false, app));
    EXPECT_FALSE(m_config.exists("autostart/Quillon2.desktop"));
    EXPECT_EQ(ReadGeneralValue("ARun", "?"), QStringLiteral("0"));
}

TEST_F(AutoRunTest, TheEntryNamesTheExecutableForTryExecAndPassesTheValidator) {
    // A folder name with the characters the two lines escape differently.
    const QString folder = m_app.path() + QStringLiteral("my 50% apps/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const AppInfo app = AppInfo::forFolder(folder, {"/d"});
    ASSERT_TRUE(ApplyAutoRun(true, app));
    // TryExec holds the bare path, without the quotes and the doubled percent sign that Exec
    // needs.
    EXPECT_TRUE(entry().contains("\nTryExec=" + app.exePath + "\n")) << entry().toStdString();
    // An entry of an older version without the line is completed, not left as it is.
    const QString old = entry().remove(QRegularExpression(QStringLiteral("TryExec=[^\n]*\n")));
    m_config.write("autostart/Quillon2.desktop", old.toUtf8());
    ASSERT_TRUE(ApplyAutoRun(true, app));
    EXPECT_TRUE(entry().contains("\nTryExec=" + app.exePath + "\n"));
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // GTEST_SKIP leaves the test here, so the checks above have already run on a machine without
    // the validator.
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (scripts/install-test-deps.sh)";
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(validator, {m_config.file("autostart/Quillon2.desktop")});
    ASSERT_TRUE(check.waitForFinished(10000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

TEST_F(AutoRunTest, EntryOfAMovedProgramIsOverwrittenButNeverRemoved) {
    const AppInfo old = AppInfo::forFolder("/old/place/");
    const AppInfo now = AppInfo::forFolder(m_app.path());
    ASSERT_TRUE(ApplyAutoRun(true, old));
    EXPECT_FALSE(ApplyAutoRun(false, now)); // foreign entry left untouched
    EXPECT_TRUE(IsAutoRunSet(old));
    EXPECT_TRUE(ApplyAutoRun(true, now)); // overwritten with this program's command
    EXPECT_FALSE(IsAutoRunSet(old));
}

TEST_F(AutoRunTest, RefusedWriteRecordsFalse) {
    // An autostart "folder" that is a file cannot take the entry.
    m_config.write("autostart", "not a folder");
    EXPECT_FALSE(ApplyAutoRun(true, AppInfo::forFolder(m_app.path())));
    // The request was to switch on, yet 0 is recorded, because the record follows the state found.
    EXPECT_EQ(ReadGeneralValue("ARun", "?"), QStringLiteral("0"));
}

} // namespace
