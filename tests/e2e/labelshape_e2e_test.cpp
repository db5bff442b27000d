#include "tests/e2e/e2efixture.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTime>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

// The label on an X server without a compositor: shaped to its glyphs and blended over the
// desktop by the program itself, at scale 1 and 2, however the compositor comes and goes and
// however busy the machine is while it starts.

namespace {

const QRgb kFill = qRgb(204, 64, 255);

// What the label's rectangle shows.
struct Look {
    QRect fill; // where the glyphs' fill is, in the label's pixels
    int fillCount = 0, black = 0, root = 0, all = 0;
};

Look lookAt(const QImage& shot) {
    Look l;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (nearColour(p, kFill, 12)) {
                l.fill |= QRect(x, y, 1, 1);
                ++l.fillCount;
            }
            l.black += nearColour(p, qRgb(0, 0, 0), 24) ? 1 : 0;
            l.root += nearColour(p, XSession::kRootColour, 2) ? 1 : 0;
            ++l.all;
        }
    return l;
}

std::string describe(const Look& l) {
    return QStringLiteral("fill %1,%2 %3x%4 (%5 px), black %6, desktop %7 of %8")
        .arg(l.fill.x())
        .arg(l.fill.y())
        .arg(l.fill.width())
        .arg(l.fill.height())
        .arg(l.fillCount)
        .arg(l.black)
        .arg(l.root)
        .arg(l.all)
        .toStdString();
}

// The extents of `window`'s bounding shape: the whole window when it is not shaped.
QSize shapeExtents(const QString& window, const QSize& whole) {
    const QString out = session->run(QStringLiteral("xwininfo"),
                                     {QStringLiteral("-shape"), QStringLiteral("-id"), window});
    if (out.contains(QLatin1String("No window shape defined")))
        return whole;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Window shape extents:\\s+(\\d+)x(\\d+)")).match(out);
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : whole;
}

class NoCompositorLabelE2E : public ProgramTest {
protected:
    static void SetUpTestSuite() { startSession(XSession::Options{QString(), false}); }

    // The label's look once two screenshots in a row agree (the screen may still be catching
    // up with a switch of the compositor).
    Look settledLook() const {
        QImage shot = labelShot();
        waitFor(
            [&] {
                const QImage next = labelShot();
                const bool same = next == shot;
                shot = next;
                return same;
            },
            3000);
        return lookAt(shot);
    }
};

// Where a look without a compositor must agree with the compositor's own blending.
void expectSameLabel(const Look& own, const Look& composited, const char* when) {
    EXPECT_LE((own.fill.topLeft() - composited.fill.topLeft()).manhattanLength(), 2)
        << when << ": " << describe(own) << " / composited " << describe(composited);
    EXPECT_LE(std::abs(own.fill.width() - composited.fill.width()), 2) << when;
    EXPECT_LE(std::abs(own.fill.height() - composited.fill.height()), 2) << when;
    EXPECT_NEAR(own.fillCount, composited.fillCount, composited.fillCount / 20 + 4)
        << when << ": " << describe(own) << " / composited " << describe(composited);
    EXPECT_LT(own.black, own.all / 100) << when << ": black where the label is";
    EXPECT_GT(own.root, own.all / 3) << when << ": the desktop does not show around the glyphs";
}

class NoCompositorScale2E2E : public NoCompositorLabelE2E,
                              public ::testing::WithParamInterface<const char*> {};

} // namespace

// At scale 2 the label the program blends itself is the compositor's label: the same glyphs at
// the same (doubled) place, not a half-size copy in the window's corner, shaped and without a
// black box, as it starts and as the compositor starts and stops under it.
TEST_P(NoCompositorScale2E2E, TheLabelIsTheCompositorsLabelAsTheCompositorComesAndGoes) {
    const bool clock = QByteArray(GetParam()) == "clock";
    // The minute format changes once a minute: the comparison stays within one.
    if (clock && QTime::currentTime().second() >= 50)
        QThread::msleep((61 - QTime::currentTime().second()) * 1000);
    QProcessEnvironment scale2;
    scale2.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    startProgram(QByteArray("[General]\r\nPosMain=30|20\r\n") +
                     (clock ? "Mode=1\r\nClckFrmt=1\r\n" : "") +
                     "[Vid]\r\nFnt=Arial|60|0|0|0|204\r\n",
                 scale2);
    ASSERT_EQ(label.topLeft(), QPoint(60, 40)) << "the place is kept in logical pixels";
    // The stale-reading indicator comes a second after the start, over the last glyph.
    QThread::msleep(1300);
    const Look before = settledLook();
    ASSERT_GT(before.fillCount, 500) << describe(before);
    EXPECT_LT(shapeExtents(labelWindow(), label.size()).width(), label.width() * 9 / 10)
        << "not shaped to the glyphs";

    ASSERT_TRUE(session->startCompositor());
    QThread::msleep(300);
    const Look composited = settledLook();
    ASSERT_GT(composited.fillCount, 500) << describe(composited);
    expectSameLabel(before, composited, "at the start");

    ASSERT_TRUE(session->stopCompositor());
    QThread::msleep(300);
    const Look after = settledLook();
    expectSameLabel(after, composited, "after the compositor stopped");
    EXPECT_LT(shapeExtents(labelWindow(), label.size()).width(), label.width() * 9 / 10)
        << "not shaped to the glyphs after the compositor stopped";
}

INSTANTIATE_TEST_SUITE_P(Modes, NoCompositorScale2E2E, ::testing::Values("temperature", "clock"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

namespace {

// Two processors the test may run on, as "a,b" for taskset; empty when there are fewer.
QString twoProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2 ||
        QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty())
        return {};
    QStringList two;
    for (int cpu = 0; cpu < CPU_SETSIZE && two.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            two << QString::number(cpu);
    return two.join(u',');
}

// Keeps `count` threads busy on the processors `cpus` ("a,b"; any when empty) while it lives:
// the label starting there competes for them as on a small machine running a parallel build,
// without taking more of a shared machine than those two.
class BusyMachine {
public:
    BusyMachine(unsigned count, const QString& cpus) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const QString& cpu : cpus.split(u',', Qt::SkipEmptyParts))
            CPU_SET(cpu.toInt(), &set);
        const bool pinned = CPU_COUNT(&set) > 0;
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this, set, pinned] {
                if (pinned)
                    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
                volatile unsigned sink = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    for (unsigned n = 0; n < 100000; ++n)
                        sink = sink * 31 + n;
            });
    }
    ~BusyMachine() {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// How many starts the stress test makes: QUILLON_E2E_STARTS, or a count that keeps the suite
// short (about ten seconds).
int startCount() {
    const int asked = qEnvironmentVariableIntValue("QUILLON_E2E_STARTS");
    return asked > 0 ? asked : 24;
}

// The label started from `exe` (on the processors `cpus`, when given) with the settings `ini`
// in `folder`, its servers a loopback port where nobody listens.
QProcess* startLabel(const QString& exe, const TempFolder& folder, const QByteArray& ini,
                     const QString& cpus) {
    folder.write("Quillon.ini",
                 "[General]\r\nProvIP0=127.0.0.1:1\r\nProvIP1=127.0.0.1:1\r\n" + ini);
    if (cpus.isEmpty())
        return session->start(exe, {}, folder.path());
    return session->start(QStringLiteral("taskset"), {QStringLiteral("-c"), cpus, exe},
                          folder.path());
}

} // namespace

// Each start, on processors busy with other work, shows the label shaped to its glyphs over the
// desktop: never a window-sized black box. The count is QUILLON_E2E_STARTS (200 to hunt for a
// rare race by hand).
TEST_F(NoCompositorLabelE2E, EveryStartOnABusyMachineIsShapedAndBlendedOverTheDesktop) {
    const QString exe = copyProgram(dir);
    ASSERT_FALSE(exe.isEmpty());
    const QString cpus = twoProcessors();
    const BusyMachine busy(4, cpus);
    const int starts = startCount();
    int black = 0, unshaped = 0, missing = 0;
    for (int i = 0; i < starts; ++i) {
        program = startLabel(exe, dir, "PosMain=60|40\r\n", cpus);
        QString window;
        Look l;
        // The first frame is on the screen once the label's rectangle shows more than the
        // desktop; a black box counts as shown.
        const bool shown = waitFor(
            [&] {
                window = labelWindow(program);
                if (window.isEmpty())
                    return false;
                label = session->geometry(window);
                l = lookAt(labelShot());
                return l.root < l.all;
            },
            15000);
        if (!shown) {
            ++missing;
        } else {
            // What the user sees a moment after the first frame, when the start is over.
            QThread::msleep(200);
            l = lookAt(labelShot());
            const QSize shape = shapeExtents(window, label.size());
            if (l.black > l.all / 100) {
                ++black;
                ADD_FAILURE() << "start " << i << ": black where the label is, " << describe(l);
            }
            if (shape.width() >= label.width() * 9 / 10) {
                ++unshaped;
                ADD_FAILURE() << "start " << i << ": not shaped, extents " << shape.width() << "x"
                              << shape.height();
            }
        }
        expectOrderlyEnd(program);
        program = nullptr;
    }
    EXPECT_EQ(missing, 0) << "starts without a label window";
    EXPECT_EQ(black + unshaped, 0)
        << black << " black and " << unshaped << " unshaped of " << starts << " starts";
}

// A label too faint to be shown without a compositor (the overall transparency at its most)
// shows nothing: its window's shape holds no pixel, rather than being the plain rectangle, an
// opaque box of a picture of the desktop over whatever lies below.
TEST_F(NoCompositorLabelE2E, ALabelTooFaintToShowLeavesNothingOnTheScreen) {
    const QString exe = copyProgram(dir);
    ASSERT_FALSE(exe.isEmpty());
    program = startLabel(exe, dir, "PosMain=60|40\r\n[Vid]\r\nEff=210|0|0|2\r\n", {});
    QString window;
    ASSERT_TRUE(waitFor(
        [&] {
            window = labelWindow(program);
            return !window.isEmpty();
        },
        10000))
        << "no label window";
    label = session->geometry(window);
    QThread::msleep(800);
    EXPECT_EQ(shapeExtents(window, label.size()).width(), 0)
        << "the window is drawn where nothing is shown";
    const Look l = lookAt(labelShot());
    EXPECT_EQ(l.root, l.all) << describe(l);
}
