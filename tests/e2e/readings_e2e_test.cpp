// "График" in a real session: a day of kept readings with an outage, the popup opened from the
// menu, and the curve found on the screen where the readings put it.
#include "readings/readingsstore.h"
#include "tests/e2e/e2efixture.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

// Qt's SQL driver is a plugin found through the application object.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "test_e2e_readings";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// The label's default text colour, which the graph draws in.
const QRgb kInk = qRgb(204, 64, 255);
// Where the plot lies in the popup's width: its left and right margins.
constexpr int kPlotLeft = 44;
constexpr int kPlotRightMargin = 14;

class ReadingsE2E : public ProgramTest {
protected:
    // A reading a minute at -2.5 °C over the last day, none from 16 to 12 hours ago.
    void keepADayWithAnOutage() {
        app();
        ReadingsStore store(dir.file("readings.sqlite"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (qint64 t = now - 86400 + 60; t <= now; t += 60) {
            const qint64 age = now - t;
            if (age < 16 * 3600 && age >= 12 * 3600)
                continue;
            store.record({t, -2.5, -2.5, QStringLiteral("Интернет")});
        }
    }

    QString popupWindow() const {
        for (const QString& id : session->windowsOf(program->processId())) {
            const QRect g = session->geometry(id);
            // Not the label, which may be the smaller window of the two.
            if (g.width() >= 500 && g.height() >= 300 && g != label)
                return id;
        }
        return {};
    }

    bool openGraphFromMenu() {
        if (!openMenuAt(glyphPoint()))
            return false;
        // "Скрыть", "Впереди", "Вид", "График".
        xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                 QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
        return waitFor([this] { return !popupWindow().isEmpty(); }, 5000);
    }
};

TEST_F(ReadingsE2E, MenuOpensTheDaysCurveWithItsGap) {
    keepADayWithAnOutage();
    startProgram("[General]\r\nShow=1\r\n");
    ASSERT_TRUE(openGraphFromMenu()) << "no popup from the menu";
    QThread::msleep(400);
    const QRect popup = session->geometry(popupWindow());
    // Beside the label, not over it, and on the screen.
    EXPECT_FALSE(popup.intersects(label));
    EXPECT_TRUE(QRect(0, 0, 1024, 600).contains(popup));
    const QImage shot = session->screenshot().copy(popup);

    // The curve is the one row of the plot that is the ink across most of its width.
    const int left = kPlotLeft;
    const int right = shot.width() - kPlotRightMargin;
    auto inkAt = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            if (shot.valid(x, y + dy) && nearColour(shot.pixel(x, y + dy), kInk, 40))
                return true;
        return false;
    };
    int bestRow = -1;
    int bestCount = 0;
    for (int y = 40; y < shot.height() - 20; ++y) {
        int count = 0;
        for (int x = left; x < right; ++x)
            count += nearColour(shot.pixel(x, y), kInk, 40) ? 1 : 0;
        if (count > bestCount) {
            bestCount = count;
            bestRow = y;
        }
    }
    ASSERT_GT(bestCount, (right - left) / 2) << "no curve in the popup";
    auto xAtAge = [&](double hours) { return left + int((24 - hours) / 24 * (right - left)); };
    // Readings 20 and 4 hours ago: the line; 14 hours ago: the outage, no line.
    EXPECT_TRUE(inkAt(xAtAge(20), bestRow));
    EXPECT_TRUE(inkAt(xAtAge(4), bestRow));
    EXPECT_FALSE(inkAt(xAtAge(14), bestRow));
    // The curve sits halfway between the grid lines of -3 and -2 °C, well inside the plot: below
    // the buttons and the texts, above the time labels.
    EXPECT_GT(bestRow, shot.height() * 2 / 5);
    EXPECT_LT(bestRow, shot.height() * 4 / 5);

    // Esc closes it, and the program runs on.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitFor([this] { return popupWindow().isEmpty(); }, 5000)) << "popup still open";
    EXPECT_FALSE(labelWindow().isEmpty());
    // A click elsewhere closes it too.
    ASSERT_TRUE(openGraphFromMenu());
    QThread::msleep(300);
    click(QPoint(1000, 590), 1);
    EXPECT_TRUE(waitFor([this] { return popupWindow().isEmpty(); }, 5000)) << "popup still open";
}

} // namespace
