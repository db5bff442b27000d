/*
 * Builds one menu tree up front and turns a click in it back into a command. The constructor gives
 * each command item an integer key that holds its command and index, and action() finds items
 * again by that key. The owner calls prepare() before exec() so that captions, marks and
 * visibility match the current state; exec() then blocks until the menu closes and decodes the key
 * of the clicked item.
 */
#include "app/popupmenu.h"

#include "core/programstate.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace {

// An action's data holds the command and the index, packed into one int.
int pack(MenuCommand c, int index) {
    // The index must stay within 0..99 or it spills into the command part. CFormat is 5, so its
    // item 2 becomes 502, which choiceOf splits into 502 / 100 = 5 and 502 % 100 = 2.
    return static_cast<int>(c) * 100 + index;
}

} // namespace

QString ShowCaption(bool labelVisible) {
    return labelVisible ? QCoreApplication::translate("PopupMenu", "Скрыть")
                        : QCoreApplication::translate("PopupMenu", "Показать");
}

PopupMenu::PopupMenu() : m_root(new QMenu(QStringLiteral("Menu"))) {
    QMenu* r = m_root;
    add(r, ShowCaption(true), MenuCommand::Show);
    add(r, tr("Впереди"), MenuCommand::Top, 0, true);
    r->addSeparator();
    add(r, tr("Вид"), MenuCommand::Vid);
    add(r, tr("График"), MenuCommand::Graph);
    add(r, tr("Режим \"Часы\""), MenuCommand::Mode, 0, true);
    m_fmtM = r->addMenu(tr("Формат Темп-ры"));
    // These captions stay empty until prepare() fills them from the view.
    for (int i = 0; i < 10; ++i)
        add(m_fmtM, QString(), MenuCommand::Format, i, true);
    m_cFmtM = r->addMenu(tr("Формат Времени"));
    for (int i = 0; i < 3; ++i)
        add(m_cFmtM, QString::fromUtf16(kClockFormatCaptions[i]), MenuCommand::CFormat, i, true);
    r->addSeparator();
    m_indM = r->addMenu(tr("Инд-р t°"));
    add(m_indM, tr("Задействовать"), MenuCommand::Ind, 0, true);
    m_indM->addSeparator();
    m_indPosM = m_indM->addMenu(tr("Положение"));
    for (int i = 0; i < 6; ++i)
        add(m_indPosM, tr(kIndicatorPositionCaptions[i]), MenuCommand::IndPos, i, true);
    m_indSizeM = m_indM->addMenu(tr("Размер"));
    for (int i = 0; i < static_cast<int>(kIndicatorSizes.size()); ++i)
        add(m_indSizeM, QString::number(kIndicatorSizes[i]), MenuCommand::IndSize, i, true);
    r->addSeparator();
    add(r, tr("Скриншот -> PNG"), MenuCommand::ScrShort);
    r->addSeparator();
    add(r, tr("Шаблон -> Получить"), MenuCommand::Shablon, 0);
    add(r, tr("Шаблон -> Вставить"), MenuCommand::Shablon, 1);
    r->addSeparator();
    add(r, tr("Настройки"), MenuCommand::Options);
    r->addSeparator();
    add(r, tr("О программе"), MenuCommand::About);
    add(r, tr("E&xit"), MenuCommand::Exit);
}

PopupMenu::~PopupMenu() {
    // The submenus and actions are children of the root menu and go with it, so the raw pointers
    // kept here need no deletion of their own.
    delete m_root;
}

QAction* PopupMenu::add(QMenu* menu, const QString& caption, MenuCommand command, int index,
                        bool checkable) {
    QAction* a = menu->addAction(caption);
    a->setCheckable(checkable);
    a->setData(pack(command, index));
    m_actions.push_back(a);
    return a;
}

QAction* PopupMenu::action(MenuCommand command, int index) const {
    const int key = pack(command, index);
    for (QAction* a : m_actions) {
        if (a->data().toInt() == key)
            return a;
    }
    // prepare() uses the result unchecked, so each command and index it asks for must have been
    // added in the constructor.
    return nullptr;
}

QAction* PopupMenu::temperFormatMenuAction() const {
    return m_fmtM->menuAction();
}

QAction* PopupMenu::clockFormatMenuAction() const {
    return m_cFmtM->menuAction();
}

void PopupMenu::prepare(const MenuView& v) {
    action(MenuCommand::Show)->setText(ShowCaption(v.labelVisible));
    action(MenuCommand::Top)->setChecked(v.topMost);
    action(MenuCommand::Mode)->setChecked(v.progMode != 0);
    for (int i = 0; i < 10; ++i) {
        QAction* a = action(MenuCommand::Format, i);
        a->setText(v.formatCaptions[i]);
        // Comparing every index moves the mark without an action group; a value outside 0..9
        // leaves all ten unmarked.
        a->setChecked(i == v.temperFormat);
    }
    for (int i = 0; i < 3; ++i)
        action(MenuCommand::CFormat, i)->setChecked(i == v.clockFormat);
    action(MenuCommand::Ind)->setChecked(v.indicatorEnabled);
    for (int i = 0; i < 6; ++i)
        action(MenuCommand::IndPos, i)->setChecked(i == v.indicatorPos);
    for (int i = 0; i < static_cast<int>(kIndicatorSizes.size()); ++i)
        action(MenuCommand::IndSize, i)->setChecked(i == v.indicatorSizeIndex);
    action(MenuCommand::Shablon, 1)->setEnabled(v.pasteEnabled);
    // Each format submenu shows only in its own mode, 0 for temperature and 1 for the clock.
    temperFormatMenuAction()->setVisible(v.progMode == 0);
    clockFormatMenuAction()->setVisible(v.progMode == 1);
}

std::optional<MenuChoice> PopupMenu::choiceOf(const QAction* a) {
    // Separators and submenu titles never get a key, and exec() passes null when the menu is
    // dismissed; both yield no choice.
    if (!a || !a->data().isValid())
        return std::nullopt;
    const int key = a->data().toInt();
    return MenuChoice{static_cast<MenuCommand>(key / 100), key % 100};
}

std::optional<MenuChoice> PopupMenu::exec(const QPoint& globalPos) {
    return choiceOf(m_root->exec(globalPos));
}
