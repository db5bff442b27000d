/*
 * Checks the text a command line asks to have printed instead of starting the program: first which
 * arguments ask for it, then which paths the usage text gives for a portable and an installed
 * copy.
 */
#include "app/commandline.h"

#include <gtest/gtest.h>

TEST(CommandLine, PrintOnlySwitchesAreWholeArgumentsAndLeaveTheOthersToTheProgram) {
    const ProgramFolders portable = ProgramFolders::portable("/opt/q/");
    struct Case {
        QStringList args;
        const char* startsWith; // nullptr: the program starts
    };
    // The near misses "--helpme" and "x--version" must print nothing, a switch counts after other
    // arguments too, and help wins over version even when it comes second.
    const Case cases[] = {
        {{}, nullptr},
        {{"/d"}, nullptr},
        {{"/D", "x"}, nullptr},
        {{"--helpme"}, nullptr},
        {{"x--version"}, nullptr},
        {{"--help"}, "Usage: quillon"},
        {{"/d", "-h"}, "Usage: quillon"},
        {{"--version"}, "quillon 2.4\n"},
        {{"--version", "--help"}, "Usage: quillon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The 2 and 4 come back as "quillon 2.4" in the version case.
        const std::optional<QString> text = PrintOnlyText(c.args, 2, 4, portable);
        if (!c.startsWith) {
            EXPECT_FALSE(text.has_value());
            continue;
        }
        // Ends the test here on an empty result, since the next line dereferences it.
        ASSERT_TRUE(text.has_value());
        EXPECT_TRUE(text->startsWith(QString::fromUtf8(c.startsWith))) << text->toStdString();
    }
}

TEST(CommandLine, UsageNamesTheModeAndTheFilesOfThisCopy) {
    // The folder has no trailing slash here, yet the paths below must still have one after
    // "/opt/q".
    const QString portable = *PrintOnlyText({"--help"}, 2, 4, ProgramFolders::portable("/opt/q"));
    EXPECT_TRUE(portable.contains("portable"));
    EXPECT_TRUE(portable.contains("/opt/q/Quillon.ini"));
    EXPECT_TRUE(portable.contains("/opt/q/ScrShots/"));
    EXPECT_TRUE(portable.contains("readings   /opt/q/readings.sqlite"));

    const UserFolders user{"/home/u/.config/", "/home/u/.local/share/", "/home/u/Pictures/"};
    const QString installed =
        *PrintOnlyText({"--help"}, 2, 4, ProgramFolders::installed("/usr/bin/", user));
    EXPECT_TRUE(installed.contains("installed"));
    EXPECT_TRUE(installed.contains("/home/u/.config/Quillon/Quillon.ini"));
    // The user's own folder is named before the shared one, which follows from the program's
    // folder: "/usr/bin/" gives "/usr/share/quillon/".
    EXPECT_TRUE(installed.contains("/home/u/.local/share/Quillon/Texture/, then "
                                   "/usr/share/quillon/Texture/"));
    EXPECT_TRUE(installed.contains("/home/u/Pictures/Quillon/"));
    EXPECT_TRUE(installed.contains("readings   /home/u/.local/share/Quillon/readings.sqlite"));
}
