#pragma once

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

struct TraySettings;

// The icon in the notification area: the program icon or the current temperature drawn as
// 16 x 16 digits, with the reading as tooltip. A left press toggles the label, a right click
// opens the popup menu.

/// How long a message beside the icon stays.
inline constexpr int kTrayMessageMs = 5000;
/// Side of the digital icon in pixels.
inline constexpr int kTrayIconSide = 16;
/// The reading's tooltip is cut to this many characters.
inline constexpr int kTrayTipMaxLength = 63;

/// The tooltip on show: the reading's `tip` cut to kTrayTipMaxLength, then, when there are any,
/// the day's extremes on a line of their own. The 63 characters were the notification area's
/// room for the reading; the extremes came later and are not cut into it.
QString TrayTipWithExtremes(const QString& tip, const QString& extremes);

/// 0x00BBGGRR as an opaque colour.
QRgb RgbFromColourRef(std::uint32_t colour);

/// `IconFromSurface`: the top-left width x height of `surface` with every pixel of exactly
/// `maskColour` (0x00BBGGRR; -1 takes the colour of pixel (0, 0)) made fully transparent.
QImage IconFromSurface(const QImage& surface, int width, int height, qint64 maskColour);

/// `DrawTrayDigits`: the digits `text` printed at (0, 1) on a 16 x 16 surface in the small
/// user-interface font, then masked: the background with `transparent`, pure black otherwise.
/// A larger `side` draws the same picture at that many pixels, with the font and the offset
/// grown in proportion (the tray of a high-density screen asks for 32 or more).
QImage DrawTrayDigits(const QString& text, std::uint32_t textColour, std::uint32_t background,
                      bool bold, bool transparent, int side = kTrayIconSide);

/// The picture of the digital icon for temperature `t` under `tray`, `side` pixels square.
QImage TrayDigitsImage(double t, const TraySettings& tray, int side = kTrayIconSide);

/// The digital icon as an icon that draws its digits anew at whatever size the tray host asks
/// for, instead of scaling the 16-pixel picture up.
QIcon TrayDigitsIcon(double t, const TraySettings& tray);

/// What the program sees of the notification area; a fake in tests.
class TrayHost : public QObject {
    Q_OBJECT
public:
    /// Whether the desktop offers a notification area at all.
    virtual bool isAvailable() const = 0;
    /// `TrayIconInstall` with add / remove.
    virtual void install(const QIcon& icon, const QString& tip) = 0;
    virtual void remove() = 0;
    /// `TrayIconSetTip`, with the text TrayTipWithExtremes composed.
    virtual void setTip(const QString& tip) = 0;
    /// `TrayIconSetPicture`.
    virtual void setIcon(const QIcon& icon) = 0;
    /// A short message beside the icon for a few seconds, where the host can show one.
    virtual void showMessage(const QString& title, const QString& text) {
        Q_UNUSED(title);
        Q_UNUSED(text);
    }

signals:
    /// The left button went down on the icon.
    void leftPressed();
    /// The right button asks for the menu; `modifiers` is the modifier state 1 Shift, 2 Ctrl, 4
    /// Alt.
    void menuRequested(int modifiers);
    /// The middle button was clicked on the icon.
    void middleClicked();
};

/// The desktop's notification area through QSystemTrayIcon.
std::unique_ptr<TrayHost> CreateSystemTrayHost();

/// `TrayIconMessage`: routes the icon's clicks to the commands and drops a click that arrives
/// while an earlier one is still being handled (the menu it opened is still shown, say).
class TrayClickRouter {
public:
    template <typename Show, typename Menu>
    TrayClickRouter(Show show, Menu menu) : m_show(std::move(show)), m_menu(std::move(menu)) {}
    void leftPressed() {
        run([this] { m_show(); });
    }
    void menuRequested(int modifiers) {
        run([this, modifiers] { m_menu(modifiers); });
    }
    bool busy() const { return m_busy; }

private:
    template <typename F>
    void run(F f) {
        if (m_busy)
            return;
        m_busy = true;
        f();
        m_busy = false;
    }
    std::function<void()> m_show;
    std::function<void(int)> m_menu;
    bool m_busy = false;
};

/// The program icon (window icon and classic tray icon): the packaged picture when there is
/// one, else a small thermometer drawn here.
QIcon ProgramIcon();
