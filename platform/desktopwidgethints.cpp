#include "platform/desktopwidgethints.h"

DesktopWidgetHints DesktopWidgetHintsFor(QStringView name) {
    // KWin publishes "KWin" on X11 and under Wayland through XWayland alike.
    if (name.compare(u"KWin", Qt::CaseInsensitive) == 0)
        return {.splashType = false, .messageSource = 2, .askAgainWhenTakenOn = true};
    return {};
}
