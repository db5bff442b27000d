#pragma once

#include "client/ctltemper.h"
#include "platform/registry.h"
#include "tests/support/fakesocket.h"

#include <memory>

// The form's temperature client on a fake socket, with the registry in a folder of the test, so
// that form tests never touch the network or the user's own files.
inline std::unique_ptr<ctlTemper> MakeOfflineClient(TimeSource& time, const AppInfo& app,
                                                    FakeSocket** socket = nullptr) {
    SetUserConfigFolder(app.appFolder + QStringLiteral("config"));
    auto fake = std::make_unique<FakeSocket>();
    if (socket)
        *socket = fake.get();
    return std::make_unique<ctlTemper>(std::move(fake), time, app);
}
