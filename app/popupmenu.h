#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QAction;
class QMenu;

// The one popup menu of the program (right button on the label or on the tray icon). It is built
// once with every item; each time it opens the owner fills a MenuView and the menu takes its
// captions, check marks, visibility and the paste item's state from it. The chosen command comes
// back as a MenuChoice after the menu has closed.

enum class MenuCommand {
    Show,     ///< `mnuShow`
    Top,      ///< `mnuTop`
    Vid,      ///< `mnuVid`
    Mode,     ///< `mnuMode`
    Format,   ///< `mnuFormat(index)`
    CFormat,  ///< `mnuCFormat(index)`
    Ind,      ///< `mnuInd`
    IndPos,   ///< `mnuIndPos(index)`
    IndSize,  ///< `mnuIndSize(index)`
    ScrShort, ///< `mnuScrShort`
    Shablon,  ///< `mnuShablon(index)`: 0 copy, 1 paste
    Options,  ///< `mnuOptions`
    About,    ///< `mnuAbout`
    Exit,     ///< `mnuExit`
    Graph,    ///< "График": the popup of the kept readings
};

struct MenuChoice {
    MenuCommand command;
    int index = 0;
    bool operator==(const MenuChoice&) const = default;
};

/// Everything the menu shows that changes while the program runs.
struct MenuView {
    bool labelVisible = true;
    bool topMost = true;
    int progMode = 0;
    std::array<QString, 10> formatCaptions;
    int temperFormat = 6;
    int clockFormat = 0;
    bool indicatorEnabled = true;
    int indicatorPos = 2;
    int indicatorSizeIndex = 2;
    bool pasteEnabled = false;
};

/// Caption of `mnuShow` for the window's visibility.
QString ShowCaption(bool labelVisible);

class PopupMenu {
    Q_DECLARE_TR_FUNCTIONS(PopupMenu)

public:
    PopupMenu();
    ~PopupMenu();

    /// Takes captions, check marks, visibility and enabled states from `view`.
    void prepare(const MenuView& view);
    /// Shows the menu at `globalPos` and waits until it closes; the chosen item, if any.
    std::optional<MenuChoice> exec(const QPoint& globalPos);
    /// The command behind an item of this menu.
    static std::optional<MenuChoice> choiceOf(const QAction* action);

    QMenu& menu() { return *m_root; }
    /// The item of a command (for tests and for the menu's own bookkeeping).
    QAction* action(MenuCommand command, int index = 0) const;
    QMenu& temperFormatMenu() { return *m_fmtM; }
    QMenu& clockFormatMenu() { return *m_cFmtM; }
    QAction* temperFormatMenuAction() const;
    QAction* clockFormatMenuAction() const;

private:
    QAction* add(QMenu* menu, const QString& caption, MenuCommand command, int index = 0,
                 bool checkable = false);

    QMenu* m_root;
    QMenu* m_fmtM;
    QMenu* m_cFmtM;
    QMenu* m_indM;
    QMenu* m_indPosM;
    QMenu* m_indSizeM;
    std::vector<QAction*> m_actions;
};

/// Captions of the indicator's position items.
inline const std::array<const char*, 6> kIndicatorPositionCaptions = {
    QT_TRANSLATE_NOOP("PopupMenu", "Верх-Слева"),   QT_TRANSLATE_NOOP("PopupMenu", "Низ-Справа"),
    QT_TRANSLATE_NOOP("PopupMenu", "Верх-Справа"),  QT_TRANSLATE_NOOP("PopupMenu", "Низ-Слева"),
    QT_TRANSLATE_NOOP("PopupMenu", "Центр-Сверху"), QT_TRANSLATE_NOOP("PopupMenu", "Центр-Снизу")};
/// Captions of the clock format items.
inline const std::array<const char16_t*, 3> kClockFormatCaptions = {u"9.00", u"9:00", u"9:00:00"};
