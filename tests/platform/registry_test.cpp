/*
 * Stores strings through the registry functions and reads them back from an ini file inside the
 * user's config folder. The fixture points that folder at a temporary one before a test body runs
 * and clears the override afterwards, so no test sees another's values. The last test takes the
 * override away itself, to see which folder the environment yields.
 */
#include "platform/registry.h"

#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

namespace {

// The constructor can use m_config because members are built before its body runs. The destructor
// body runs before m_config goes, so the override is cleared while the folder still exists.
class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() { SetUserConfigFolder(m_config.path()); }
    ~RegistryTest() override { SetUserConfigFolder(QString()); }
    TempFolder m_config;
};

const QString kKey = QStringLiteral("Software\\CtlTemper");

TEST_F(RegistryTest, TextsComeBackExactly) {
    EXPECT_EQ(RegistryFile(RegRoot::CurrentUser), m_config.file("Quillon/registry.ini"));
    EXPECT_FALSE(GetRegString(RegRoot::CurrentUser, kKey, "Temper")); // no file yet
    // The texts are ones an ini file could easily alter: outer blanks, quotes, the signs = and ;,
    // non-Latin letters and no text at all.
    for (const QString& text :
         {QStringLiteral("-5.3"), QStringLiteral(" blanks "), QStringLiteral("\"quoted\""),
          QStringLiteral("a=b;c"), QStringLiteral("Интернет"), QString()}) {
        ASSERT_TRUE(SetRegString(RegRoot::CurrentUser, kKey, "Value", text)) << text.toStdString();
        // A missing value would compare unequal even to QString(), so the last round also shows
        // that an empty text is stored as a value.
        EXPECT_EQ(GetRegString(RegRoot::CurrentUser, kKey, "Value"), text) << text.toStdString();
    }
    // Windows-1251 on disk.
    ASSERT_TRUE(SetRegString(RegRoot::CurrentUser, kKey, "Name", QStringLiteral("Интернет")));
    // The bytes C8 ED F2 are the first three letters of the name in that code page; UTF-8 would
    // need two bytes for each.
    EXPECT_TRUE(m_config.read("Quillon/registry.ini").contains("\xC8\xED\xF2"));
}

TEST_F(RegistryTest, KeysAreSectionsAndValuesCanBeDeleted) {
    ASSERT_TRUE(SetRegString(RegRoot::CurrentUser, kKey, "Temper", "1"));
    ASSERT_TRUE(SetRegString(RegRoot::CurrentUser, "Software\\Other", "Temper", "2"));
    EXPECT_EQ(GetRegString(RegRoot::CurrentUser, kKey, "Temper"), QStringLiteral("1"));
    EXPECT_TRUE(DelRegValue(RegRoot::CurrentUser, kKey, "Temper"));
    EXPECT_FALSE(GetRegString(RegRoot::CurrentUser, kKey, "Temper"));
    // A second deletion finds nothing and reports false.
    EXPECT_FALSE(DelRegValue(RegRoot::CurrentUser, kKey, "Temper"));
    EXPECT_EQ(GetRegString(RegRoot::CurrentUser, "Software\\Other", "Temper"), QStringLiteral("2"));
}

TEST_F(RegistryTest, LineBreaksAreRefusedAndLeaveTheStoreAsItWas) {
    ASSERT_TRUE(SetRegString(RegRoot::CurrentUser, kKey, "Time", "x"));
    // Written as it stands, this text would open a new section in the file.
    EXPECT_FALSE(SetRegString(RegRoot::CurrentUser, kKey, "Time", "a\r\n[Evil]\r\nk=v"));
    EXPECT_EQ(GetRegString(RegRoot::CurrentUser, kKey, "Time"), QStringLiteral("x"));
}

TEST_F(RegistryTest, EnvironmentGivesTheConfigFolder) {
    // The fixture's override has to go first, so that the variable decides.
    SetUserConfigFolder(QString());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8() + "xdg");
    EXPECT_EQ(UserConfigFolder(), m_config.path() + "xdg/");
    // A relative path is passed over in favour of the .config folder.
    qputenv("XDG_CONFIG_HOME", "relative/path");
    EXPECT_TRUE(UserConfigFolder().endsWith("/.config/"));
    // A null array means the variable was unset; putting it back would leave it set but empty.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

} // namespace
