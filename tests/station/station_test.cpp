/*
 * Pins down the temperature station's text forms: how a reading is written out, how a sensor
 * file's content turns into a number, and how incoming requests are sorted and shown. Unusable
 * sensor input must give no reading. The simulated curve is not compared with fixed values; it has
 * to stay within bounds, move gently and be colder on a January night than on a July afternoon.
 */
#include "station/stationcore.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

namespace {

TEST(Station, ReadingsHaveTheWireLayout) {
    const QDateTime now(QDate(2012, 10, 24), QTime(18, 33, 59));
    EXPECT_EQ(FormatReading(now, -5.3), QByteArray("24.10.2012 18:33 -5.3"));
    EXPECT_EQ(FormatReading(now, 0.04), QByteArray("24.10.2012 18:33 0.0"));
    // Date, time and the space after them take 17 characters, which leaves 1 to 13 for the
    // temperature; 1e300 written in full would need over 300.
    for (double t : {-1e300, -999.0, 0.0, 9999.0, 1e300}) {
        const qsizetype n = FormatReading(now, t).size();
        EXPECT_GE(n, 18);
        EXPECT_LE(n, 30);
    }
}

TEST(Station, SensorFilesGiveTheirNumber) {
    EXPECT_EQ(ParseSensorText("21.5\n"), 21.5);
    EXPECT_EQ(ParseSensorText("-3125"), -3125);
    EXPECT_EQ(ParseSensorText("72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n"
                              "72 01 4b 46 7f ff 0e 10 57 t=23125\n"),
              23125);
    EXPECT_FALSE(ParseSensorText("72 01 : crc=57 NO\n72 01 t=85000\n")); // bad sensor read
    EXPECT_FALSE(ParseSensorText("warm"));
    EXPECT_FALSE(ParseSensorText(""));

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("23125\n");
    // The source is given only the file's name, so the text has to leave this object's buffer
    // first.
    file.flush();
    const auto source = TemperatureSource::file(file.fileName(), 0.001);
    EXPECT_DOUBLE_EQ(*source.read(QDateTime::currentDateTime()), 23.125);
    EXPECT_FALSE(TemperatureSource::file("/nonexistent/file", 1).read({}));
}

TEST(Station, SimulatedCurveIsSmoothAndPlausible) {
    QDateTime t(QDate(2012, 1, 15), QTime(0, 0));
    double previous = SimulatedTemperature(t);
    // Steps of 7 minutes do not divide a day evenly, so the sampled times shift from day to day
    // through the leap year.
    for (int minute = 1; minute < 366 * 24 * 60; minute += 7) {
        const double now = SimulatedTemperature(t.addSecs(minute * 60LL));
        EXPECT_LT(std::abs(now - previous), 0.5);
        EXPECT_GT(now, -30);
        EXPECT_LT(now, 35);
        previous = now;
    }
    EXPECT_LT(SimulatedTemperature(QDateTime(QDate(2012, 1, 20), QTime(3, 0))),
              SimulatedTemperature(QDateTime(QDate(2012, 7, 20), QTime(15, 0))));
}

TEST(Station, RequestsAreRecognised) {
    const StationRequest poll = ClassifyRequest("txWuxo\xB3");
    EXPECT_EQ(poll.kind, StationRequest::Kind::Poll);
    EXPECT_EQ(poll.code, QByteArray("Wuxo"));
    EXPECT_TRUE(poll.checkOk);
    EXPECT_FALSE(ClassifyRequest("txWuxo\xB4").checkOk);
    EXPECT_EQ(ClassifyRequest("v\x01").kind, StationRequest::Kind::VersionQuery);
    const StationRequest m = ClassifyRequest("dmc@Zq1(abc)");
    EXPECT_EQ(m.kind, StationRequest::Kind::Message);
    EXPECT_EQ(m.text, QByteArray("Zq1(abc)"));
    EXPECT_EQ(ClassifyRequest("hello").kind, StationRequest::Kind::Unknown);
    EXPECT_EQ(DescribeStateCode("QvelA_204_4312"),
              QStringLiteral("size<=70 shown temp; text texture, shadow colour, "
                             "border hidden texture"));
    // The backslash is escaped as well, so it cannot be mistaken for the start of an escape.
    EXPECT_EQ(Printable("a\x01\\"), QStringLiteral("a\\x01\\x5c"));
}

} // namespace
