/*
 * Compares LocalNow() with Qt's local time under several TZ settings, and checks ZoneFileWatch on
 * a link in a temporary folder, away from the system's own zone file. TZ belongs to the whole
 * process, so the fixture saves it and puts it back. After each change of TZ, tzset() comes first
 * and ResetLocalClockForTesting() second.
 */
#include "platform/localclock.h"
#include "platform/zonewatch.h"

#include "tests/support/coreapp.h"
#include "tests/support/tempfolder.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <time.h>

namespace {

class LocalClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        coreTestApp();
        // Copied, because a later setenv may invalidate the pointer getenv returned. An empty m_tz
        // means TZ was unset, which differs from TZ set to an empty string.
        if (const char* tz = std::getenv("TZ"))
            m_tz = tz;
    }
    void TearDown() override {
        if (m_tz)
            setenv("TZ", m_tz->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        ResetLocalClockForTesting();
    }
    std::optional<std::string> m_tz;
};

// Whether `watch` reports a change within a second, the event loop running.
bool changeReported(ZoneFileWatch& watch) {
    // takeChange() also clears the change, so a true result here uses it up. A false result always
    // costs the full second.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (watch.takeChange())
            return true;
    }
    return false;
}

// Truncating keeps the same file behind the name, so to a watch this is a rewrite in place and not
// a replacement.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

TEST_F(LocalClockTest, AgreesWithQtsLocalTimeWithAndWithoutTZ) {
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // compile here.
    for (const char* tz : {static_cast<const char*>(nullptr), ":/usr/share/zoneinfo/Asia/Tokyo",
                           "Europe/Moscow", "EST5EDT"}) {
        SCOPED_TRACE(tz ? tz : "TZ unset");
        if (tz)
            setenv("TZ", tz, 1);
        else
            unsetenv("TZ");
        tzset();
        ResetLocalClockForTesting();
        const QDateTime ours = LocalNow();
        const QDateTime qts = QDateTime::currentDateTime();
        // This compares instants and would pass even in the wrong zone; the offset and the
        // wall-clock fields below catch that. The second of tolerance covers the time between the
        // two readings.
        EXPECT_LT(std::abs(ours.msecsTo(qts)), 1000);
        EXPECT_EQ(ours.offsetFromUtc(), qts.offsetFromUtc());
        EXPECT_LT(std::abs(ours.time().msecsTo(qts.time())), 1000) << "the same wall-clock fields";
    }
}

TEST_F(LocalClockTest, TheZoneFileWatchSeesEveryWayTheZoneIsChanged) {
    TempFolder dir;
    const QString zone = dir.file(QStringLiteral("localtime"));
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("Moscow")), "moscow"));
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("Tokyo")), "tokyo"));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("Moscow")), zone));
    // The watch gets the path of the link, not of the zone file it names, so it has to follow
    // both.
    ZoneFileWatch watch(zone);
    ASSERT_TRUE(watch.working());
    EXPECT_TRUE(watch.takeChange()) << "the zone is read once to begin with";
    EXPECT_FALSE(watch.takeChange());

    // Another file of the folder is none of its business.
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("resolv.conf")), "nameserver 127.0.0.1"));
    EXPECT_FALSE(changeReported(watch));

    // A settings tool puts a new link in place by a rename.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("Tokyo")), zone + QStringLiteral(".new")));
    // std::rename replaces an existing name in one step, whereas QFile::rename refuses when the
    // target exists.
    ASSERT_EQ(std::rename(QFile::encodeName(zone + QStringLiteral(".new")).constData(),
                          QFile::encodeName(zone).constData()),
              0);
    EXPECT_TRUE(changeReported(watch)) << "a new link";

    // A package updates the zone the link names, in place.
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("Tokyo")), "tokyo, new rules"));
    EXPECT_TRUE(changeReported(watch)) << "the named zone rewritten, after the link moved";

    // The link removed: the C library falls back to UTC.
    ASSERT_TRUE(QFile::remove(zone));
    EXPECT_TRUE(changeReported(watch)) << "removed";
}
