/*
 * Checks the temperature graph at three levels: pixels painted from hand-made data, the popup over
 * a stored history, and the whole form fed by a fake socket. The pixel tests give the same
 * GraphData to the painter and to LayOutGraph, then sample the image where the layout puts things,
 * so that no coordinates are written down here. The popup tests share a fixture with three days of
 * readings and a clock set to kNow. The form tests must call load() first, then Opros(), and only
 * then deliver lines through the socket.
 */
#include "app/frmmain.h"
#include "app/readingshistory.h"
#include "app/readingspainter.h"
#include "app/readingspopup.h"
#include "app/trayicon.h"
#include "readings/readingscsv.h"
#include "tests/support/fakeclipboard.h"
#include "tests/support/manualtime.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/offlineform.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testapplication.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
constexpr qint64 kNow = 1798880400; // 2 January 2027, 12:00 at UTC+3
constexpr int kOffset = 3 * 3600;
const QSizeF kSize(560, 300);
const QColor kInk(200, 30, 30);

// Colours of the picture at a logical point of an image drawn at `ratio`.
QColor at(const QImage& image, const QPointF& logical, qreal ratio) {
    // Device pixel = logical point times ratio, cut to whole numbers: {1, 1} at ratio 2 reads
    // pixel (2, 2). The point must lie inside the image.
    return image.pixelColor(int(logical.x() * ratio), int(logical.y() * ratio));
}

// Sum of the differences of the three channels, from 0 (same colour) to 765 (black against white);
// alpha is left out. The limits in the tests below are on this scale.
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

QImage paint(const GraphData& data, qreal ratio, const GraphColours& colours) {
    // The new image has undefined contents, so the painter has to fill the whole background
    // itself.
    QImage image((kSize * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so that it draws in logical units: kSize stays 560 x 300
    // while at ratio 2 the image is 1120 x 600.
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    PaintReadingsGraph(p, kSize, data, colours);
    // The painter is still alive at the return, so painting is ended before the image is handed
    // back.
    p.end();
    return image;
}

// A cold night at -4.5 from 20 to 14 hours ago, no readings for four hours, then a thaw from -4
// to +2 over the last ten hours.
GraphData thawDay() {
    GraphData d;
    d.range = GraphRange::Day;
    d.now = kNow;
    d.utcOffset = kOffset;
    // Five-minute steps with both ends included: six hours give 73 points.
    for (qint64 t = kNow - 20 * kHour; t <= kNow - 14 * kHour; t += 300)
        d.points.push_back({t, -4.5});
    // Ten hours give 121 points on a straight line: -4 at the first, -1 halfway, +2 at kNow. The
    // cast to double keeps the division from being done in whole numbers.
    for (qint64 t = kNow - 10 * kHour; t <= kNow; t += 300)
        d.points.push_back({t, -4 + 6.0 * double(t - (kNow - 10 * kHour)) / (10 * kHour)});
    // Set by hand, as nothing here works them out from the points. All night readings equal -4.5,
    // and the first of them stands for the minimum.
    d.minimum = d.points.front();
    d.maximum = d.points.back();
    d.current = d.points.back();
    return d;
}

class GraphPixels : public ::testing::TestWithParam<qreal> {
protected:
    // Text drawing needs a Qt application object, so it has to exist before the first paint.
    void SetUp() override { widgetTestApp(); }
};

TEST_P(GraphPixels, CurveGridAndGapWhereTheDataPutThem) {
    const qreal ratio = GetParam();
    const GraphColours colours = GraphColoursFor(kInk);
    const GraphData d = thawDay();
    const QImage image = paint(d, ratio, colours);
    ASSERT_EQ(image.width(), int(kSize.width() * ratio));
    const GraphLayout g = LayOutGraph(d, GraphPlotRect(kSize));
    // The outage must split the line in two; the indexes into both curves below rely on it.
    ASSERT_EQ(g.curves.size(), 2u);

    EXPECT_EQ(at(image, {1, 1}, ratio), colours.background);
    // On the night's flat stretch and on the thaw's rising one the pixels are the ink.
    const QPointF night = (g.curves[0][10] + g.curves[0][11]) / 2;
    // Sampled midway between two neighbouring points, so this checks the joining line and not just
    // the points. The flat stretch gets the tighter limit; a sloping line blends more with the
    // background at its edges.
    EXPECT_LT(distance(at(image, night, ratio), kInk), 40) << night.x() << "," << night.y();
    const QPointF thaw = (g.curves[1][60] + g.curves[1][61]) / 2;
    EXPECT_LT(distance(at(image, thaw, ratio), kInk), 60) << thaw.x() << "," << thaw.y();
    // Across the outage nothing is drawn at the height the line would have had.
    const QPointF gapMiddle = (g.curves[0].back() + g.curves[1].front()) / 2;
    // Two ways of bridging the gap are ruled out: a straight join would pass through gapMiddle
    // (-4.25), and holding the last value would pass through this point (-4.5). Both heights lie
    // between the -5 and -4 grid lines, so the grid cannot colour them.
    const QPointF onNightLevel(gapMiddle.x(), g.curves[0].back().y());
    EXPECT_EQ(at(image, gapMiddle, ratio), colours.background);
    EXPECT_EQ(at(image, onNightLevel, ratio), colours.background);

    // Grid every degree (the span is 7 °C); the 0 °C line stands out from the others.
    ASSERT_EQ(g.scale, (GraphScale{-5, 2, 1}));
    const auto zero = std::find_if(g.grid.begin(), g.grid.end(), [](auto& l) { return l.zero; });
    ASSERT_NE(zero, g.grid.end());
    const double x = g.plot.left() + 30; // clear of the curve, which is at -4 there
    const QColor zeroPixel = at(image, {x, zero->y}, ratio);
    const QColor gridPixel = at(image, {x, g.grid[3].y}, ratio); // -2 °C
    // The zero line has to be nearer to the ink by more than 100, so a barely visible difference
    // fails.
    EXPECT_LT(distance(zeroPixel, kInk), distance(gridPixel, kInk) - 100);
    EXPECT_NE(gridPixel, colours.background);
    // Halfway between two grid lines there is only the background.
    EXPECT_EQ(at(image, {x, (g.grid[3].y + g.grid[4].y) / 2}, ratio), colours.background);
}

// Test names may hold only letters, digits and underscores, so the ratio is cut to a whole number:
// "scale1", "scale2". A ratio of 1.5 would clash with 1.0.
INSTANTIATE_TEST_SUITE_P(Popup, GraphPixels, ::testing::Values(1.0, 2.0), [](const auto& info) {
    return "scale" + std::to_string(int(info.param));
});

TEST(Popup, AtScale2ALinePixelWideCoversTwoDeviceRowsOnly) {
    widgetTestApp();
    const GraphColours colours = GraphColoursFor(kInk);
    const GraphData d = thawDay();
    const QImage image = paint(d, 2.0, colours);
    const GraphLayout g = LayOutGraph(d, GraphPlotRect(kSize));
    // Grid lines one logical pixel wide, wherever the scale puts them: crisp, two device rows of
    // one colour and nothing of them above or below (drawn at scale 1 and enlarged, or off the
    // device pixels, a line smears over three or four rows of paler colour).
    const int x = int((g.plot.left() + 30) * 2);
    // The outermost lines are left out, and the zero line too, as it is drawn differently. With
    // the scale -5 to 2 this leaves -4, -3, -2, -1 and 1.
    for (size_t i = 1; i + 1 < g.grid.size(); ++i) {
        if (g.grid[i].zero)
            continue;
        std::vector<QColor> rows;
        // Looks four device rows either way, wide enough to catch a line smeared over its
        // neighbours.
        for (int y = int(g.grid[i].y * 2) - 4; y <= int(g.grid[i].y * 2) + 4; ++y)
            if (image.pixelColor(x, y) != colours.background)
                rows.push_back(image.pixelColor(x, y));
        ASSERT_EQ(rows.size(), 2u) << g.grid[i].label.toStdString();
        EXPECT_EQ(rows[0], rows[1]);
    }
}

TEST(Popup, NeutralBackgroundSetsTheInkOff) {
    EXPECT_LT(GraphColoursFor(QColor(20, 20, 90)).background.lightnessF(), 1.0);
    EXPECT_GT(GraphColoursFor(QColor(20, 20, 90)).background.lightnessF(), 0.8);
    // Yellow has an HSL lightness of only 0.5, yet it must count as a bright ink and get a dark
    // background.
    EXPECT_LT(GraphColoursFor(QColor(255, 255, 0)).background.lightnessF(), 0.3);
    const QColor grey = GraphColoursFor(QColor(255, 255, 0)).background;
    EXPECT_TRUE(grey.red() == grey.green() && grey.green() == grey.blue());
}

TEST(Popup, WeekBandsArePaintedBehindTheMeans) {
    widgetTestApp();
    GraphData d;
    d.range = GraphRange::Week;
    d.now = kNow;
    d.utcOffset = kOffset;
    const qint64 today = LocalDayStart(kNow, kOffset);
    // kNow is 12:00 local, so this gives 48 hours of two full days and 12 of today: three local
    // days, hence three bands. The hour beginning at kNow is not included.
    for (qint64 h = today - 2 * kDay; h < kNow; h += kHour)
        d.hours.push_back({h, 0, -10, 10, 180});
    const GraphColours colours = GraphColoursFor(kInk);
    const QImage image = paint(d, 1.0, colours);
    const GraphLayout g = LayOutGraph(d, GraphPlotRect(kSize));
    ASSERT_EQ(g.bands.size(), 3u);
    // Inside the band, away from the line of means at 0: the ink, faint.
    const QPointF inBand(g.bands[1].center().x(), g.bands[1].top() + 5);
    const QColor band = at(image, inBand, 1.0);
    EXPECT_NE(band, colours.background);
    EXPECT_GT(distance(band, kInk), 60);
    // Before the first band (six days ago, no hours) there is only the background.
    EXPECT_EQ(at(image, {g.plot.left() + 10, inBand.y()}, 1.0), colours.background);
}

TEST(Popup, EmptyRangeSaysSo) {
    widgetTestApp();
    GraphData d;
    d.now = kNow;
    const GraphColours colours = GraphColoursFor(kInk);
    const QImage image = paint(d, 1.0, colours);
    // Some ink in the middle of the plot: the text, and no curve anywhere else.
    const QRectF plot = GraphPlotRect(kSize);
    // Compared with the background and not with the ink, so the text may have a colour of its own;
    // the limit of 100 passes over faint marks.
    bool inked = false;
    for (int x = int(plot.center().x()) - 60; x < plot.center().x() + 60; ++x)
        for (int y = int(plot.center().y()) - 6; y < plot.center().y() + 6; ++y)
            inked = inked || distance(image.pixelColor(x, y), colours.background) > 100;
    EXPECT_TRUE(inked);
}

// A history with 217 readings, one every 20 minutes over three days. It is declared after the
// folder and the clock it is built on, so it is destroyed before them.
class PopupWindow : public ::testing::Test {
protected:
    void SetUp() override {
        widgetTestApp();
        time.setNow(QDateTime::fromSecsSinceEpoch(kNow));
        history = std::make_unique<ReadingsHistory>(folder.file("readings.sqlite"), time);
        // The step of 1200 leaves 3 when divided by 7, so the values jump by 3 modulo 7 and any
        // seven readings in a row hold each of 0 to 6 once.
        for (qint64 t = kNow - 3 * kDay; t <= kNow; t += 1200)
            history->record(QDateTime::fromSecsSinceEpoch(t), double(t % 7), double(t % 7),
                            QStringLiteral("Интернет"));
    }
    TempFolder folder;
    ManualTimeSource time;
    std::unique_ptr<ReadingsHistory> history;
};

TEST_F(PopupWindow, ButtonsSwitchTheRangeAndFreeThePreviousData) {
    ReadingsPopup* popup = history->openPopup(QRect(100, 100, 120, 60), kInk);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(popup->range(), GraphRange::Day);
    // 24 hours at three readings an hour, plus one because both ends count.
    EXPECT_EQ(popup->data().points.size(), 73u);
    EXPECT_TRUE(popup->rangeButton(GraphRange::Day)->isChecked());
    popup->rangeButton(GraphRange::Week)->click();
    EXPECT_EQ(popup->range(), GraphRange::Week);
    EXPECT_TRUE(popup->data().points.empty());
    // kNow falls on a full hour, so the reading at kNow opens an hour of its own after the 72
    // before it.
    EXPECT_EQ(popup->data().hours.size(), 3u * 24 + 1);
    EXPECT_FALSE(popup->rangeButton(GraphRange::Day)->isChecked());
    popup->rangeButton(GraphRange::Month)->click();
    EXPECT_EQ(popup->range(), GraphRange::Month);
    // Beside the label, not over it.
    EXPECT_FALSE(popup->frameGeometry().intersects(QRect(100, 100, 120, 60)));
    // Opened again while open, it is the same popup.
    EXPECT_EQ(history->openPopup(QRect(100, 100, 120, 60), kInk), popup);
}

TEST_F(PopupWindow, EscClosesAndDeletesIt) {
    // A QPointer turns null when its object is deleted; a plain pointer could not show that.
    QPointer<ReadingsPopup> popup = history->openPopup(QRect(100, 100, 120, 60), kInk);
    QTest::keyClick(popup.data(), Qt::Key_Escape);
    // Deferred deletions wait for an event loop, and none runs here, so they are sent by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    EXPECT_EQ(history->popup(), nullptr);
}

TEST_F(PopupWindow, SaveExportsTheShownRange) {
    QString offered;
    const QString target = folder.file("out/week.csv");
    QDir().mkpath(folder.file("out"));
    // Answers in place of a file dialog. It holds references to locals of this test, so the save
    // has to happen before the test body ends.
    history->setSavePathChooser([&](const QString& suggested) {
        offered = suggested;
        return target;
    });
    ReadingsPopup* popup = history->openPopup(QRect(100, 100, 120, 60), kInk);
    popup->rangeButton(GraphRange::Day)->click();
    popup->saveButton()->click();
    // Checked before the wait: once the event loop runs, the closed popup may be deleted and the
    // pointer must not be used.
    EXPECT_FALSE(popup->isVisible());
    QTest::qWait(20);
    EXPECT_TRUE(offered.endsWith(QStringLiteral("/quillon-readings-2027-01-02.csv")))
        << offered.toStdString();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray csv = f.readAll();
    EXPECT_EQ(csv, ReadingsCsv(history->store().rows(kNow - kDay, kNow + 1)));
    // One line besides the 73 rows, each ended by CR LF.
    EXPECT_EQ(csv.count("\r\n"), 1 + 73);
}

TEST_F(PopupWindow, AFailedExportIsTold) {
    // Has to exist before the export that fails, to catch its message.
    MessageRecorder messages;
    EXPECT_FALSE(history->saveCsv(GraphRange::Day, folder.file("missing/folder/x.csv")));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("x.csv")));
}

TEST_F(PopupWindow, TooltipHasTheDaysExtremes) {
    // Today (from 00:00 local) ran through the values 0..6; the first of each is the one shown.
    const QString text = history->dayExtremesText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("мин 0,0° в "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(", макс 6,0° в "))) << text.toStdString();
    // One minute past the clock, which stays at kNow; the reading still counts for the day. The
    // text shows a decimal comma and a true minus sign (U+2212), not a hyphen.
    history->record(QDateTime::fromSecsSinceEpoch(kNow + 60), -12.4, -12.4,
                    QStringLiteral("Интернет"));
    EXPECT_TRUE(history->dayExtremesText().startsWith(QStringLiteral("мин −12,4° в ")));
    EXPECT_EQ(TrayTipWithExtremes(QStringLiteral("−3.1 °C\r\n2.01.2027 в 12:00"),
                                  QStringLiteral("мин −12,4° в 06:20, макс −3,1° в 14:40")),
              QStringLiteral("−3.1 °C\r\n2.01.2027 в 12:00\r\nмин −12,4° в 06:20, макс −3,1° в "
                             "14:40"));
    // The joined text above is 66 characters long and stays whole, while this 70-character tip is
    // cut to 63, so the cut is no limit on the joined text.
    EXPECT_EQ(TrayTipWithExtremes(QString(70, u'x'), QString()), QString(63, u'x'));
}

TEST(ReadingsHistoryStart, TheFileIsNotOpenedForTheTooltipAlone) {
    widgetTestApp();
    TempFolder folder;
    ManualTimeSource time;
    ReadingsHistory history(folder.file("readings.sqlite"), time);
    EXPECT_EQ(history.dayExtremesText(), QString());
    EXPECT_FALSE(QFile::exists(folder.file("readings.sqlite")));
}

// A whole form on fakes, with the clock at 18:40, a few minutes after the readings delivered
// below. tray and socket are null until load() has run. The form is declared last, so it is
// destroyed before the fakes it uses.
class FormGraph : public ::testing::Test {
protected:
    void SetUp() override { widgetTestApp(); }
    void load(const QByteArray& ini = {}) {
        // The settings must be on disk before the form loads; without a text no file is written.
        if (!ini.isEmpty())
            dir.write("Quillon.ini", ini);
        LoadOfflineForm(form, dir.path(), time, clip, socket, tray);
    }
    TempFolder dir;
    ManualTimeSource time{QDateTime(QDate(2012, 10, 24), QTime(18, 40))};
    FakeClipboard clip;
    FakeTray* tray = nullptr;
    FakeSocket* socket = nullptr;
    MessageRecorder messages;
    std::unique_ptr<frmMain> form;
};

TEST_F(FormGraph, MenuItemComesRightAfterVid) {
    load();
    QStringList captions;
    for (QAction* a : form->popupMenu().menu().actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Compares the entire menu in order, separators as "-", so any item added, moved or renamed
    // has to be changed here too.
    EXPECT_EQ(captions, (QStringList{"Скрыть",
                                     "Впереди",
                                     "-",
                                     "Вид",
                                     "График",
                                     "Режим \"Часы\"",
                                     "Формат Темп-ры",
                                     "Формат Времени",
                                     "-",
                                     "Инд-р t°",
                                     "-",
                                     "Скриншот -> PNG",
                                     "-",
                                     "Шаблон -> Получить",
                                     "Шаблон -> Вставить",
                                     "-",
                                     "Настройки",
                                     "-",
                                     "О программе",
                                     "E&xit"}));
}

TEST_F(FormGraph, AcceptedReadingsAreKeptBesideTheSettingsAndShownFromMenuAndTray) {
    load();
    EXPECT_EQ(form->state().folders.readingsFile, dir.file("readings.sqlite"));
    EXPECT_FALSE(QFile::exists(dir.file("readings.sqlite"))) << "not opened at start-up";
    form->client().Opros();
    socket->deliver(QStringLiteral("24.10.2012 18:33 -5.5"));
    // The same line delivered twice is kept once: three deliveries, two rows.
    socket->deliver(QStringLiteral("24.10.2012 18:33 -5.5"));
    socket->deliver(QStringLiteral("24.10.2012 18:34 -5.7"));
    ASSERT_TRUE(form->readingsHistory());
    // 4e9 seconds lies near the end of the year 2096, so the range takes in every reading of the
    // test.
    const auto rows = form->readingsHistory()->store().rows(0, 4e9);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].time, QDateTime(QDate(2012, 10, 24), QTime(18, 34)).toSecsSinceEpoch());
    EXPECT_EQ(rows[1].raw, -5.7);
    EXPECT_EQ(rows[1].server, form->client().ProvName());
    EXPECT_TRUE(tray->tip.endsWith(QStringLiteral("\r\nмин −5,7° в 18:34, макс −5,5° в 18:33")))
        << tray->tip.toStdString();

    form->RunMenuCommand({MenuCommand::Graph});
    QPointer<ReadingsPopup> popup = form->readingsHistory()->popup();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->data().points.size(), 2u);
    popup->close();
    // The first popup must be gone before the middle click, so that the click is seen to open a
    // new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    emit tray->middleClicked();
    ASSERT_TRUE(form->readingsHistory()->popup());
    EXPECT_TRUE(form->readingsHistory()->popup()->isVisible());
    form->Unload();
    // Either outcome will do after Unload(): no popup at all, or one that is hidden and still
    // waiting for its deletion.
    EXPECT_FALSE(form->readingsHistory()->popup() && form->readingsHistory()->popup()->isVisible());
}

TEST_F(FormGraph, ClockModeKeepsRecording) {
    load("[General]\r\nMode=1\r\n");
    ASSERT_EQ(form->state().progMode, 1);
    form->client().Opros();
    socket->deliver(QStringLiteral("24.10.2012 18:35 3.5"));
    const auto rows = form->readingsHistory()->store().rows(0, 4e9);
    ASSERT_EQ(rows.size(), 1u);
    // Mode=1 in the settings gives progMode 1, and a delivered reading must still reach the store
    // there.
    EXPECT_EQ(rows[0].shown, 3.5);
}

} // namespace
