// Time of one label redraw against the floor of merely clearing and presenting the same ARGB
// surface. Cases run alternately with the floor so that drift of a shared machine hits both.
//
//   redraw_bench [rounds [editor[:name] | editor-paced[:name]]]   (QT_QPA_PLATFORM=offscreen works)

#include "bench/editordrag.h"
#include "platform/heappolicy.h"
#include "render/labelrenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QByteArray readTexture(const char* name) {
    QFile f(QStringLiteral(QUILLON_TEXTURE_DIR) + QString::fromLatin1(name));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Median time in milliseconds of `reps` calls of `work`, each after `idleMs` of sleep (not
// timed) when given: the caches then go cold between calls, as between a clock's ticks.
double medianMs(const std::function<void()>& work, int reps, int idleMs = 0) {
    std::vector<double> times;
    times.reserve(reps);
    for (int i = 0; i < reps; ++i) {
        if (idleMs > 0)
            QThread::msleep(idleMs);
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + reps / 2, times.end());
    return times[reps / 2];
}

struct Case {
    const char* name;
    LabelStyle style;
    bool cold;      // a fresh renderer every time: the first redraw after a style change
    bool tick;      // the text changes between redraws, as a clock does every second
    int idleMs = 0; // sleep before each redraw (and each floor), as the label idles between ticks
};

} // namespace

int main(int argc, char** argv) {
    // The allocator as the program sets it: pictures of 64 kB and more come in mappings of
    // their own, so a redraw that makes new ones pays for fresh pages as the program does.
    KeepHeapCompact();
    QApplication app(argc, argv);
    UseSingleThreadedRaster();
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    LabelStyle base;
    base.labelText = QStringLiteral("-12°");
    LabelStyle textured = base;
    const char* files[] = {"DefTxt.png", "DefShd.png", "DefBrd.png"};
    StyleElement* elements[] = {&textured.text, &textured.shadow, &textured.border};
    for (int i = 0; i < 3; ++i) {
        elements[i]->fillMode = FillMode::Texture;
        elements[i]->textureData = readTexture(files[i]);
        if (elements[i]->textureData.isEmpty())
            std::fprintf(stderr, "missing texture %s\n", files[i]);
    }
    LabelStyle big = base;
    big.fontSize = 400;

    // "redraw_bench ROUNDS editor[:NAME]" runs the editor drags (those whose name has NAME);
    // "editor-paced" has them step every 8 ms, as a drag's mouse moves come, idle in between.
    if (argc > 2 && QString::fromLatin1(argv[2]).startsWith(u"editor")) {
        const QString arg = QString::fromLatin1(argv[2]);
        RunEditorDragBench(textured, rounds, arg.section(u':', 1),
                           arg.startsWith(u"editor-paced") ? 8 : 0);
        return 0;
    }

    LabelStyle clock = base;
    clock.labelText = QStringLiteral("12:50:40");

    std::vector<Case> cases = {
        {"default style", base, false, false},
        {"default style, clock tick", base, false, true},
        {"clock with seconds, tick", clock, false, true},
        {"clock with seconds, tick after idling", clock, false, true, 100},
        {"default style, first redraw", base, true, false},
        {"three elements textured", textured, false, false},
        {"three elements textured, clock tick", textured, false, true},
        {"three elements textured, first redraw", textured, true, false},
        {"font size 400", big, false, false},
        {"font size 400, first redraw", big, true, false},
    };

    std::printf("%-40s %10s %10s %8s %10s\n", "case", "window", "redraw ms", "floor ms", "ratio");
    for (Case& c : cases) {
        const LabelWindowMetrics m = MeasureLabelWindow(c.style, 96);
        // The floor: clear a surface of the window's size and present it (one blend onto a
        // backing store, as the window system's compositor input).
        QImage backing(m.size, QImage::Format_ARGB32_Premultiplied);
        auto floorWork = [&] {
            QImage surface(m.size, QImage::Format_ARGB32_Premultiplied);
            surface.fill(Qt::transparent);
            backing.fill(Qt::transparent);
            QPainter p(&backing);
            p.drawImage(0, 0, surface);
        };
        LabelRenderer warm;
        // A temperature that goes up and down a degree, or a clock's seconds.
        QStringList texts = {QStringLiteral("-12°"), QStringLiteral("-13°")};
        if (c.style.labelText.contains(u':')) {
            texts.clear();
            for (int second = 40; second < 50; ++second)
                texts.push_back(QStringLiteral("12:50:%1").arg(second));
        }
        int n = 0;
        auto redrawWork = [&] {
            LabelStyle s = c.style;
            if (c.tick)
                s.labelText = texts[n++ % texts.size()];
            QImage image;
            if (c.cold) {
                LabelRenderer fresh;
                image = fresh.RenderLabel(s, {}, m).image;
            } else {
                image = warm.RenderLabel(s, {}, m).image;
            }
            backing.fill(Qt::transparent);
            QPainter p(&backing);
            p.drawImage(0, 0, image);
        };
        redrawWork(); // the warm renderer has seen the style once, as after the first redraw
        redrawWork();
        const int reps = c.cold || c.idleMs > 0 ? 20 : 200;
        std::vector<double> redraws, floors;
        for (int r = 0; r < rounds; ++r) {
            floors.push_back(medianMs(floorWork, reps, c.idleMs));
            redraws.push_back(medianMs(redrawWork, reps, c.idleMs));
        }
        std::sort(redraws.begin(), redraws.end());
        std::sort(floors.begin(), floors.end());
        const double redraw = redraws[rounds / 2], floorMs = floors[rounds / 2];
        std::printf("%-40s %4dx%-5d %10.3f %8.4f %10.1f\n", c.name, m.size.width(), m.size.height(),
                    redraw, floorMs, redraw / floorMs);
    }
    std::printf("\nTargets: default style under 1 ms, three elements textured under 3 ms (redraw "
                "column).\n");
    RunEditorDragBench(textured, rounds);
    return 0;
}
