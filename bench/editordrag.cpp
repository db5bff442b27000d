#include "bench/editordrag.h"

#include "editor/editorhost.h"
#include "editor/frmvid.h"
#include "platform/timesource.h"
#include "render/labelredraw.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The other end of the label window's connection to the X server. On X the window keeps no
// backing store: it puts the rows of the renderer's own surface with xcb_put_image, in bands of
// about 64 kB, each written to the connection's socket, and the server reads them on a core of
// its own. Here a local socket and a thread that drains it stand in for the server.
class PixelSink {
public:
    PixelSink() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return;
        m_write = fds[0];
        m_read = fds[1];
        m_reader = std::thread([fd = m_read] {
            std::vector<char> buffer(256 * 1024);
            while (read(fd, buffer.data(), buffer.size()) > 0) {
            }
        });
    }
    ~PixelSink() {
        if (m_write < 0)
            return;
        shutdown(m_write, SHUT_WR);
        m_reader.join();
        close(m_write);
        close(m_read);
    }
    PixelSink(const PixelSink&) = delete;
    PixelSink& operator=(const PixelSink&) = delete;

    // The whole picture, as the window puts it after a new size: rows as they are when shown
    // with full alpha, otherwise each band first drawn with the constant alpha into a scratch
    // band (app/labelwindow.cpp, LabelWindow::putPixels).
    void put(const QImage& picture, int alpha) {
        const int width = picture.width();
        const size_t rowBytes = size_t(width) * 4;
        const int bandRows = std::max(1, int(64 * 1024 / rowBytes));
        for (int top = 0; top < picture.height(); top += bandRows) {
            const int rows = std::min(bandRows, picture.height() - top);
            if (alpha == 255 && size_t(picture.bytesPerLine()) == rowBytes) {
                send(picture.constScanLine(top), rowBytes * size_t(rows));
                continue;
            }
            QImage band(width, rows, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&band);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(band.rect(), Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setOpacity(alpha / 255.0);
            p.drawImage(QPoint(0, 0), picture, QRect(0, top, width, rows));
            p.end();
            send(band.constBits(), rowBytes * size_t(rows));
        }
    }

private:
    void send(const uchar* data, size_t bytes) {
        while (bytes > 0 && m_write >= 0) {
            const ssize_t n = write(m_write, data, bytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            data += n;
            bytes -= size_t(n);
        }
    }

    int m_write = -1, m_read = -1;
    std::thread m_reader;
};

// The program's redraw as the editor reaches it: measure, draw, and hand the picture on as the
// label window does on X.
class BenchHost final : public EditorHost {
public:
    explicit BenchHost(const LabelStyle& style) : style(style) {}
    LabelStyle& labelStyle() override { return style; }
    QStringList textureFolders() const override { return {QStringLiteral(QUILLON_TEXTURE_DIR)}; }
    void redrawLabel() override {
        const RedrawOutcome out = RedrawLabel(false, style, RenderContext{}, renderer);
        size = out.image.size();
        sink.put(out.image, LabelWindowAlpha(style));
    }
    void changeZapros() override {}
    void presentAgain() override {}
    void setEditorOpen(bool) override {}
    void showProgress(const QRect&, const QString&) override {}
    void setProgress(float) override {}
    void stopProgress() override {}

    LabelStyle style;
    LabelRenderer renderer;
    PixelSink sink;
    QSize size;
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
            const QSize size = host.size;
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
                host.sink.put(surface, LabelWindowAlpha(host.style));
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
