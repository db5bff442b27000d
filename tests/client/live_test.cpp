// The program's road end to end: the socket control on the Qt event loop, real timers, and a
// station on an ephemeral loopback port.
#include "app/clientsetup.h"
#include "core/programstate.h"
#include "platform/registry.h"
#include "station/stationcore.h"
#include "tests/support/tempfolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Runs the station on a worker thread while the client lives on the main thread's event loop, so a
// reading must cross a real UDP socket to be recorded. The first reading ends the loop; the counts
// are checked only after the worker has been joined.
TEST(LiveClient, ReadingArrivesThroughTheEventLoop) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TempFolder config;
    TempFolder folder;
    SetUserConfigFolder(config.path());

    Station::Options options;
    options.port = 0;
    options.source = TemperatureSource::fixed(3.5);
    Station station(options);
    ASSERT_TRUE(station.open());
    std::atomic<bool> stop = false;
    std::thread server([&] {
        // Up to 50 rounds of 100 ms give about 5 s, longer than the 4 s limit on the event loop,
        // so the station outlasts the client's wait.
        for (int i = 0; i < 50 && !stop; ++i)
            station.serveOnce(100);
    });

    auto client = CreateTemperClient(AppInfo::forFolder(folder.path()), systemTimeSource());
    client->overrideProviderAddresses(0, QStringLiteral("localhost:%1").arg(station.port()));
    std::vector<double> readings;
    QObject::connect(client.get(), &ctlTemper::TemperReceive, [&](double t, const QDateTime&) {
        readings.push_back(t);
        // quit() only asks the loop to end, so work the client still has in this call finishes
        // before exec() returns.
        app.quit();
    });
    ChangeZapros(*client, ProgramTagForVersion(2, 4), LabelState{});
    ASSERT_FALSE(ConfigureAndStartClient(*client, 0, true));
    QTimer::singleShot(4000, &app, &QCoreApplication::quit); // bounded
    app.exec();
    // Set before join(), which would otherwise wait for the remaining rounds.
    stop = true;
    server.join();

    ASSERT_EQ(readings.size(), 1u);
    EXPECT_DOUBLE_EQ(readings[0], 3.5);
    EXPECT_EQ(client->StatOut(), 2); // the poll and the version query
    client->BeginStop();
    client.reset();
    SetUserConfigFolder(QString());
}

} // namespace
