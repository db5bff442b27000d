#pragma once

#include "app/frmmain.h"
#include "tests/support/faketray.h"
#include "tests/support/offlineclient.h"
#include "tests/support/startup.h"

#include <memory>

/// Puts in `form` the main window of the program in `folder` as the form tests drive it: its
/// client offline on a fake socket (left in `socket`), `clipboard` for the clipboard and a fake
/// tray host (left in `tray`), loaded and past its start-up. A form that was there goes once the
/// new one is made, before it loads.
inline void LoadOfflineForm(std::unique_ptr<frmMain>& form, const QString& folder, TimeSource& time,
                            Clipboard& clipboard, FakeSocket*& socket, FakeTray*& tray) {
    const AppInfo app = AppInfo::forFolder(folder);
    form = std::make_unique<frmMain>(app, time, MakeOfflineClient(time, app, &socket));
    form->setClipboard(clipboard);
    auto t = std::make_unique<FakeTray>();
    tray = t.get();
    form->setTrayHost(std::move(t));
    form->Load();
    WaitForStartUp(*form);
}
