#pragma once

#include "tests/e2e/sessiontest.h"
#include "tests/support/tempfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>

// What the real-window tests share: a fixture that starts the built program in the suite's
// session, finds its windows and drives it with xdotool.

inline bool nearColour(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Where the glyphs' fill (the default text colour) is in a screenshot.
inline QRect fillBounds(const QImage& shot) {
    const QRgb fill = qRgb(204, 64, 255);
    QRect bounds;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (nearColour(shot.pixel(x, y), fill, 12))
                bounds = bounds.united(QRect(x, y, 1, 1));
    return bounds;
}

inline void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files);
    while (it.hasNext()) {
        it.next();
        QFile::copy(it.filePath(), to + u'/' + it.fileName());
    }
}

// A copy of the built program in `folder` with its "Texture/" beside it: its path, or empty when
// it could not be copied.
inline QString copyProgram(const TempFolder& folder) {
    const QString exe = folder.file("quillon");
    if (!QFile::copy(QStringLiteral(QUILLON_EXE), exe))
        return {};
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString textures =
        QFileInfo(QStringLiteral(QUILLON_EXE)).absolutePath() + QStringLiteral("/Texture");
    copyFolder(textures, folder.file("Texture"));
    return exe;
}

// The tray hosts' windows in `s`.
inline QStringList trayerWindows(const XSession& s) {
    return s
        .run(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")})
        .split(u'\n', Qt::SkipEmptyParts);
}

// Starts copies of the program in `session` and looks at them from outside.
class ProgramTest : public SessionTest {
protected:
    void TearDown() override {
        expectOrderlyEnd(program);
        expectOrderlyEnd(second);
    }

    // A program still running is ended as the session would end it; either way it must have
    // ended by itself with code 0, which a crash or a sanitizer finding (reported on stderr)
    // does not give.
    static void expectOrderlyEnd(QProcess* p) {
        if (!p)
            return;
        XSession::stop(p, 10000);
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << "the program crashed or was killed";
        EXPECT_EQ(p->exitCode(), 0) << "the program ended with an error";
    }

    // The program with its "Texture/" in folder `folder`, started with `ini` as its settings
    // and `extra` added to its environment.
    static QProcess* launch(const TempFolder& folder, const QByteArray& ini,
                            const QProcessEnvironment& extra = {}) {
        const QString exe = copyProgram(folder);
        if (exe.isEmpty())
            return nullptr;
        // Both server entries are a loopback port where nobody listens, so that a station running
        // on this computer cannot change what the tests see, and a test that switches to the
        // "Локальный" entry never reaches its built-in private addresses.
        const QByteArray general = "[General]\r\n";
        const QByteArray settings = general + "ProvIP0=127.0.0.1:1\r\nProvIP1=127.0.0.1:1\r\n" +
                                    (ini.startsWith(general) ? ini.mid(general.size()) : ini);
        folder.write("Quillon.ini", settings);
        QProcess* p = session->start(exe, {}, folder.path(), extra);
        if (p->state() != QProcess::Running ||
            !waitFor([p] { return !labelWindow(p).isEmpty(); }, 10000))
            return nullptr;
        // The first frame reaches the screen some time after the window maps: on a fresh
        // machine the font caches are built first, and the compositor paints on its own
        // schedule. Wait for something other than the desktop where the label is.
        const QRect where = session->geometry(labelWindow(p));
        waitFor(
            [&] {
                const QImage shot = session->screenshot().copy(where);
                for (int y = 0; y < shot.height(); y += 2)
                    for (int x = 0; x < shot.width(); x += 2)
                        if (!nearColour(shot.pixel(x, y), XSession::kRootColour, 8))
                            return true;
                return false;
            },
            15000);
        QThread::msleep(300);
        return p;
    }

    void startProgram(const QByteArray& ini, const QProcessEnvironment& extra = {}) {
        program = launch(dir, ini, extra);
        ASSERT_NE(program, nullptr) << "no label window";
        label = session->geometry(labelWindow());
    }

    QString labelWindow() const { return labelWindow(program); }

    // The program's largest mapped window: the label (the tray icon is small).
    static QString labelWindow(QProcess* p) {
        QString best;
        int bestArea = 0;
        for (const QString& id : session->windowsOf(p->processId())) {
            const QRect g = session->geometry(id);
            if (g.width() * g.height() > bestArea && g.width() > 100) {
                bestArea = g.width() * g.height();
                best = id;
            }
        }
        return best;
    }

    QString settings() const { return QString::fromLatin1(dir.read("Quillon.ini")); }

    QImage labelShot() const { return session->screenshot().copy(label); }

    // A point on the screen inside a glyph's fill (the default text colour), well clear of its
    // edges: the label takes the pointer only where it is drawn. The first such point row by
    // row, or with `leftmostGlyph` column by column: inside the leftmost glyph, which for a
    // clock is the hours' first digit and stays for the length of a test.
    QPoint glyphPoint(bool leftmostGlyph = false) const {
        const QImage shot = labelShot();
        const QRgb fill = qRgb(204, 64, 255);
        auto inside = [&](int x, int y) {
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    if (!shot.valid(x + dx, y + dy) ||
                        !nearColour(shot.pixel(x + dx, y + dy), fill, 12))
                        return false;
            return true;
        };
        const int outer = leftmostGlyph ? shot.width() : shot.height();
        const int inner = leftmostGlyph ? shot.height() : shot.width();
        for (int i = 0; i < outer; ++i)
            for (int j = 0; j < inner; ++j) {
                const QPoint at = leftmostGlyph ? QPoint(i, j) : QPoint(j, i);
                if (inside(at.x(), at.y()))
                    return label.topLeft() + at;
            }
        ADD_FAILURE() << "no glyph on the label";
        return label.center();
    }

    void focusLabel() const { focus(program); }
    void focus(QProcess* p) const {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), labelWindow(p)});
    }
    void key(const char* keys) const {
        xdotool({QStringLiteral("key"), QString::fromLatin1(keys)});
        QThread::msleep(150);
    }

    // The program's window embedded in a tray host now, or empty.
    static QString dockedIcon(QProcess* p) {
        const QStringList ours = session->windowsOf(p->processId());
        for (const QString& t : trayerWindows(*session)) {
            const QString tree = session->tree(t);
            for (const QString& id : ours)
                if (tree.contains(QStringLiteral("0x%1 ").arg(id.toULongLong(), 0, 16)))
                    return id;
        }
        return {};
    }

    // The program's window embedded in a tray host within `timeoutMs`, or empty.
    static QString trayIconWindow(QProcess* p, int timeoutMs = 8000) {
        QString icon;
        waitFor(
            [&] {
                icon = dockedIcon(p);
                return !icon.isEmpty();
            },
            timeoutMs);
        return icon;
    }

    // Opens the popup menu with the right button at `at`: whether a menu window appeared. The
    // menu takes keys once it is shown, a moment after its window maps.
    bool openMenuAt(const QPoint& at) const {
        const int before = session->windowsOf(program->processId()).size();
        click(at, 3);
        if (!waitFor([&] { return session->windowsOf(program->processId()).size() > before; },
                     5000))
            return false;
        QThread::msleep(200);
        return true;
    }

    void click(const QPoint& at, int button, bool zeroDelay = false) const {
        QStringList args{QStringLiteral("mousemove"), QString::number(at.x()),
                         QString::number(at.y()), QStringLiteral("click")};
        if (zeroDelay)
            args << QStringLiteral("--delay") << QStringLiteral("0");
        args << QString::number(button);
        xdotool(args);
    }

    TempFolder dir;
    TempFolder dir2;
    QProcess* program = nullptr;
    QProcess* second = nullptr;
    QRect label;
};
