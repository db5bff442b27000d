/*
 * Looks up the hints for a table of window manager names and compares all three fields with the
 * row's. KWin is matched as a whole name, in either letter case tried, so KWinFT gets the same
 * hints as Openbox or an empty name. Each row runs as a test of its own.
 */
#include "platform/desktopwidgethints.h"

#include <QString>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

struct Case {
    const char* name; // as the window manager publishes it
    bool splashType;
    unsigned messageSource;
    bool askAgain;
};

// The managers the label is tried under, and names that must not be taken for KWin.
const Case kCases[] = {
    {"", true, 1, false},
    {"Openbox", true, 1, false},
    {"Xfwm4", true, 1, false},
    {"GNOME Shell", true, 1, false},
    {"Mutter (Muffin)", true, 1, false},
    {"Weston WM", true, 1, false},
    {"KWin", false, 2, true},
    {"kwin", false, 2, true},
    {"KWinFT", true, 1, false},
};

class DesktopWidgetHintsTest : public ::testing::TestWithParam<Case> {};

TEST_P(DesktopWidgetHintsTest, EachWindowManagerGetsItsHints) {
    const Case& c = GetParam();
    const DesktopWidgetHints hints = DesktopWidgetHintsFor(QString::fromUtf8(c.name));
    EXPECT_EQ(hints.splashType, c.splashType);
    EXPECT_EQ(hints.messageSource, c.messageSource);
    EXPECT_EQ(hints.askAgainWhenTakenOn, c.askAgain);
}

INSTANTIATE_TEST_SUITE_P(Managers, DesktopWidgetHintsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Googletest takes only letters, digits and underscores here, so the
                             // rest is dropped: "Mutter (Muffin)" becomes MutterMuffin_4. An empty
                             // name becomes none_0, and the index keeps apart names that are equal
                             // once stripped.
                             std::string name;
                             for (const char ch : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     name += ch;
                             return (name.empty() ? std::string("none") : name) + "_" +
                                    std::to_string(info.index);
                         });

} // namespace
