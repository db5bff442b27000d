#include "bench/editordrag.h"

#include "editor/editorhost.h"
#include "editor/frmvid.h"
#include "platform/timesource.h"
#include "render/labelredraw.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

// The program's redraw as the editor reaches it: measure, draw, and hand the picture on (one
// blend into a backing store standing in for the window system).
class BenchHost final : public EditorHost {
public:
    explicit BenchHost(const LabelStyle& style) : style(style) {}
    LabelStyle& labelStyle() override { return style; }
    QStringList textureFolders() const override { return {QStringLiteral(QUILLON_TEXTURE_DIR)}; }
    void redrawLabel() override {
        const RedrawOutcome out = RedrawLabel(false, style, RenderContext{}, renderer);
        if (backing.size() != out.image.size())
            backing = QImage(out.image.size(), QImage::Format_ARGB32_Premultiplied);
        backing.fill(Qt::transparent);
        QPainter p(&backing);
        p.drawImage(0, 0, out.image);
    }
    void changeZapros() override {}
    void presentAgain() override {}
    void setEditorOpen(bool) override {}
    void showProgress(const QRect&, const QString&) override {}
    void setProgress(float) override {}
    void stopProgress() override {}

    LabelStyle style;
    LabelRenderer renderer;
    QImage backing;
};

struct Drag {
    const char* name;
    std::function<QScrollBar*(frmVid&)> bar;
    int from, to; // a drag back and forth between these bar values
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

} // namespace

void RunEditorDragBench(const LabelStyle& textured, int rounds, const QString& only, int pauseMs) {
    constexpr int kSteps = 200;
    const std::vector<Drag> drags = {
        {"transparency", [](frmVid& e) { return e.scrlTrans; }, 0, 100},
        {"font size", [](frmVid& e) { return e.scrlFontSize; }, -150, -250},
        {"border width", [](frmVid& e) { return e.scrlBorder; }, -2, -20},
        {"shadow offset", [](frmVid& e) { return e.scrlShadowX; }, -15, 15},
        {"texture hue", [](frmVid& e) { return e.scrlHue[0]; }, -180, 180},
        {"texture saturation", [](frmVid& e) { return e.scrlHue[1]; }, 0, 200},
        {"texture value", [](frmVid& e) { return e.scrlHue[2]; }, 0, 200},
        {"texture brightness", [](frmVid& e) { return e.scrlHue[3]; }, -100, 100},
    };

    std::printf("\n%-34s %10s %10s %10s %10s\n",
                pauseMs > 0 ? "editor drag, steps apart" : "editor drag (3 textured)", "median ms",
                "p99 ms", "floor ms", "ratio");
    for (const Drag& d : drags) {
        if (!only.isEmpty() && !QString::fromLatin1(d.name).contains(only))
            continue;
        std::vector<double> steps, floors;
        for (int r = 0; r < rounds; ++r) {
            BenchHost host(textured);
            frmVid editor(host, systemTimeSource());
            editor.Open();
            QScrollBar* bar = d.bar(editor);
            host.redrawLabel(); // the label as it was when the drag began
            const QSize size = host.backing.size();
            QImage backing(size, QImage::Format_ARGB32_Premultiplied);
            const int span = std::abs(d.to - d.from);
            const int dir = d.to > d.from ? 1 : -1;
            for (int i = 0; i < kSteps; ++i) {
                if (pauseMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                // A drag moves one unit a step, turning at the ends.
                const int phase = (i + 1) % (2 * span);
                const int offset = phase <= span ? phase : 2 * span - phase;
                QElapsedTimer t;
                t.start();
                bar->setValue(d.from + dir * offset);
                steps.push_back(t.nsecsElapsed() / 1e6);

                t.restart();
                QImage surface(size, QImage::Format_ARGB32_Premultiplied);
                surface.fill(Qt::transparent);
                backing.fill(Qt::transparent);
                QPainter p(&backing);
                p.drawImage(0, 0, surface);
                p.end();
                floors.push_back(t.nsecsElapsed() / 1e6);
            }
            editor.UnloadSave(false);
        }
        const double median = percentile(steps, 0.5), p99 = percentile(steps, 0.99);
        const double floorMs = percentile(floors, 0.5);
        std::printf("%-34s %10.3f %10.3f %10.4f %10.1f\n", d.name, median, p99, floorMs,
                    median / floorMs);
    }
    std::printf("\nTargets: editor drag median under 2 ms, p99 under 8 ms per step.\n");
}
