/*
 * Calls DeclareNoSessionBusWithoutOne with different bus addresses and runtime folders, then
 * checks its answer and the variable it leaves behind. The function changes the environment of the
 * whole process, so a guard object restores the variable after each case.
 */
#include "platform/warmup.h"
#include "tests/support/tempfolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Sets DBUS_SESSION_BUS_ADDRESS (or unsets it) for the test and puts it back after.
class BusAddress {
public:
    // Both members are filled in before the body changes the variable, so they hold the state from
    // outside the test.
    explicit BusAddress(const std::optional<QByteArray>& value)
        : m_had(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")),
          m_old(qgetenv("DBUS_SESSION_BUS_ADDRESS")) {
        if (value)
            qputenv("DBUS_SESSION_BUS_ADDRESS", *value);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~BusAddress() {
        if (m_had)
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_old);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    // Kept apart from the value because a variable set to an empty text and one not set both read
    // as empty.
    bool m_had;
    QByteArray m_old;
};

} // namespace

// A session without a bus gets none started for it; a bus named or found is left alone.
TEST(SessionBus, DeclaredAbsentOnlyWhenThereIsNone) {
    TempFolder withBus, withoutBus;
    // A plain empty file named bus is enough to count as a bus; nothing has to listen on it.
    QFile socket(withBus.file("bus"));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    struct Case {
        const char* what;
        std::optional<QByteArray> address;
        QString runtime;
        bool declared;
        QByteArray after;
    };
    // Where a bus is found in the folder the variable stays unset, which reads back as an empty
    // text.
    const Case cases[] = {
        {"no address, no runtime folder", std::nullopt, QString(), true, "disabled:"},
        {"no address, no bus in the runtime folder", std::nullopt, withoutBus.path(), true,
         "disabled:"},
        {"no address, a bus in the runtime folder", std::nullopt, withBus.path(), false, ""},
        {"an address", QByteArray("unix:path=/run/user/1000/bus"), withoutBus.path(), false,
         "unix:path=/run/user/1000/bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives until the end of the round, so a "disabled:" written in one case never reaches the
        // next.
        BusAddress address(c.address);
        EXPECT_EQ(DeclareNoSessionBusWithoutOne(c.runtime), c.declared);
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), c.after);
    }
}
