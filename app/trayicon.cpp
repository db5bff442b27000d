#include "app/trayicon.h"

#include "core/programstate.h"
#include "core/temperformat.h"
#include "render/contextfreeglyphs.h"
#include "render/labelfont.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <algorithm>

// Red sits in the low byte, the reverse of QRgb: 0x000000FF becomes 0xFFFF0000, opaque red.
QRgb RgbFromColourRef(std::uint32_t c) {
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QImage IconFromSurface(const QImage& surface, int width, int height, qint64 maskColour) {
    QImage icon = surface.copy(0, 0, width, height).convertToFormat(QImage::Format_ARGB32);
    // The mask is fixed before the loop, because pixel (0, 0) may itself be cleared on the first
    // pass. Alpha is forced to 255 here and in the comparison, so only the colour decides a match.
    const QRgb mask = maskColour == -1 ? (icon.pixel(0, 0) | 0xFF000000u)
                                       : RgbFromColourRef(static_cast<std::uint32_t>(maskColour));
    for (int y = 0; y < icon.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(icon.scanLine(y));
        for (int x = 0; x < icon.width(); ++x) {
            // A masked pixel is black under a transparent mask bit: fully see-through.
            if ((line[x] | 0xFF000000u) == mask)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return icon;
}

QImage DrawTrayDigits(const QString& text, std::uint32_t textColour, std::uint32_t background,
                      bool bold, bool transparent, int side) {
    side = std::max(side, 1);
    QImage surface(side, side, QImage::Format_RGB32);
    surface.fill(RgbFromColourRef(background));
    const QString family = QStringLiteral("Liberation Sans");
    const int pixels = std::max(1, 11 * side / kTrayIconSide);
    // Row 0 (its share of a larger icon) stays pure background.
    const int top = std::max(1, side / kTrayIconSide);
    // The face from its file, as the label's, so that the tray does not make Qt list every
    // installed face; where that face is missing, Qt's font matching finds another.
    // Kept per weight and size: the tray asks for the icon at each of its sizes on every
    // reading, and a match through fontconfig costs most of a millisecond.
    thread_local QHash<int, QRawFont> faces;
    const int key = pixels * 2 + (bold ? 1 : 0);
    auto found = faces.constFind(key);
    if (found == faces.cend()) {
        if (faces.size() >= 16)
            faces.clear();
        found = faces.insert(
            key, SystemFaceOf(family, bold ? kFontBold : 0, pixels, QFont::PreferDefaultHinting));
    }
    const QRawFont face = *found;
    if (face.isValid() && DrawsEveryCharacter(face, text)) {
        // No smoothing, so every pixel is either digit or background and the mask rule sees
        // exact colours: a one-bit picture makes the paint engine draw the glyphs unsmoothed,
        // as an unsmoothed font would.
        QImage digits(side, side, QImage::Format_MonoLSB);
        digits.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        digits.fill(0);
        const ContextFreeGlyphs::Placed placed = LayOutLine(face, text);
        if (!placed.glyphs.empty()) {
            QGlyphRun run;
            run.setRawFont(face);
            run.setGlyphIndexes(QList<quint32>(placed.glyphs.begin(), placed.glyphs.end()));
            // The layout's positions stand on its own baseline; the run is put on the icon's.
            QList<QPointF> positions;
            for (const QPointF& at : placed.positions)
                positions.append(QPointF(at.x(), at.y() - placed.positions.front().y()));
            run.setPositions(positions);
            QPainter p(&digits);
            p.setPen(Qt::black);
            p.drawGlyphRun(QPointF(0, top + qRound(face.ascent())), run);
        }
        QPainter p(&surface);
        digits.setColor(0, Qt::transparent);
        digits.setColor(1, QColor(RgbFromColourRef(textColour)).rgba());
        p.drawImage(0, 0, digits);
    } else {
        QPainter p(&surface);
        QFont font(family);
        font.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
        font.setPixelSize(pixels);
        font.setBold(bold);
        font.setStyleStrategy(QFont::NoAntialias);
        p.setFont(font);
        p.setPen(QColor(RgbFromColourRef(textColour)));
        p.drawText(0, top + QFontMetrics(font).ascent(), text);
    }
    return IconFromSurface(surface, side, side, transparent ? -1 : 0);
}

QImage TrayDigitsImage(double t, const TraySettings& tray, int side) {
    // The sign comes from t, not from the text: -0.2 uses colours 2 and 3 whatever the digits
    // show.
    const bool negative = t < 0;
    return DrawTrayDigits(TrayDigitsText(t, tray.bold), tray.colours[negative ? 2 : 0],
                          tray.colours[negative ? 3 : 1], tray.bold, tray.transparent, side);
}

namespace {

// Holds its own copy of the settings, so a change of temperature or colours needs a new icon.
class TrayDigitsEngine final : public QIconEngine {
public:
    TrayDigitsEngine(double t, const TraySettings& tray) : m_t(t), m_tray(tray) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        // The image is made in device pixels: a 22-unit square at ratio 2 gets a 44-pixel picture,
        // which setDevicePixelRatio brings back to 22 units when drawn.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        QImage image = TrayDigitsImage(m_t, m_tray, std::max(1, qRound(side * ratio)));
        image.setDevicePixelRatio(ratio);
        const QPoint at(rect.x() + (rect.width() - side) / 2,
                        rect.y() + (rect.height() - side) / 2);
        painter->drawImage(at, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::max(1, std::min(size.width(), size.height()));
        return QPixmap::fromImage(TrayDigitsImage(m_t, m_tray, side));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24),
                QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }

    QIconEngine* clone() const override { return new TrayDigitsEngine(m_t, m_tray); }

private:
    double m_t;
    TraySettings m_tray;
};

} // namespace

QIcon TrayDigitsIcon(double t, const TraySettings& tray) {
    return QIcon(new TrayDigitsEngine(t, tray));
}

namespace {

int modifierState(Qt::KeyboardModifiers m) {
    return (m.testFlag(Qt::ShiftModifier) ? 1 : 0) | (m.testFlag(Qt::ControlModifier) ? 2 : 0) |
           (m.testFlag(Qt::AltModifier) ? 4 : 0);
}

class SystemTrayHost final : public TrayHost {
public:
    SystemTrayHost() {
        connect(&m_icon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        emit leftPressed();
                    else if (reason == QSystemTrayIcon::Context)
                        emit menuRequested(
                            modifierState(QGuiApplication::queryKeyboardModifiers()));
                    else if (reason == QSystemTrayIcon::MiddleClick)
                        emit middleClicked();
                });
    }
    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void install(const QIcon& icon, const QString& tip) override {
        m_icon.setIcon(icon);
        setTip(tip);
        // Without a tray host on the session bus, Qt's icon falls back to the X tray protocol,
        // which a native Wayland client cannot speak (it only warns). On X the icon is shown
        // whether or not a tray runs yet: it docks when one starts.
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
            !QSystemTrayIcon::isSystemTrayAvailable())
            return;
        m_icon.show();
    }
    void remove() override { m_icon.hide(); }
    void setTip(const QString& tip) override {
        // The line break is CR LF in the record; tooltips here break on LF alone.
        m_icon.setToolTip(QString(tip).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    void setIcon(const QIcon& icon) override { m_icon.setIcon(icon); }
    void showMessage(const QString& title, const QString& text) override {
        if (m_icon.isVisible() && QSystemTrayIcon::isSystemTrayAvailable())
            m_icon.showMessage(title, text, QSystemTrayIcon::Information, kTrayMessageMs);
    }

private:
    QSystemTrayIcon m_icon;
};

} // namespace

QString TrayTipWithExtremes(const QString& tip, const QString& extremes) {
    QString shown = tip.left(kTrayTipMaxLength);
    if (!extremes.isEmpty())
        shown += QStringLiteral("\r\n") + extremes;
    return shown;
}

std::unique_ptr<TrayHost> CreateSystemTrayHost() {
    return std::make_unique<SystemTrayHost>();
}

QIcon ProgramIcon() {
    // A missing resource gives a QIcon that is not null but lists no sizes, hence the test on
    // sizes.
    const QIcon packaged(QStringLiteral(":/quillon.png"));
    if (!packaged.availableSizes().isEmpty())
        return packaged;
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(12, 2, 8, 22), 4, 4);
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(QRectF(9, 19, 14, 12));
    // The column overlaps the bulb by three rows (19 to 22) and has no outline, so the two reds
    // join.
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(14.5, 10, 3, 12));
    p.end();
    return QIcon(QPixmap::fromImage(img));
}
