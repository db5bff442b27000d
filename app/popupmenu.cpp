#include "app/popupmenu.h"

#include "core/programstate.h"

#include <QAction>
#include <QMenu>

namespace {

// An action's data holds the command and the index, packed into one int.
int pack(MenuCommand c, int index) {
    return static_cast<int>(c) * 100 + index;
}

} // namespace

QString ShowCaption(bool labelVisible) {
    return labelVisible ? QStringLiteral("Скрыть") : QStringLiteral("Показать");
}

PopupMenu::PopupMenu() : m_root(new QMenu(QStringLiteral("Menu"))) {
    QMenu* r = m_root;
    add(r, ShowCaption(true), MenuCommand::Show);
    add(r, QStringLiteral("Впереди"), MenuCommand::Top, 0, true);
    r->addSeparator();
    add(r, QStringLiteral("Вид"), MenuCommand::Vid);
    add(r, QStringLiteral("График"), MenuCommand::Graph);
    add(r, QStringLiteral("Режим \"Часы\""), MenuCommand::Mode, 0, true);
    m_fmtM = r->addMenu(QStringLiteral("Формат Темп-ры"));
    for (int i = 0; i < 10; ++i)
        add(m_fmtM, QString(), MenuCommand::Format, i, true);
    m_cFmtM = r->addMenu(QStringLiteral("Формат Времени"));
    for (int i = 0; i < 3; ++i)
        add(m_cFmtM, QString::fromUtf16(kClockFormatCaptions[i]), MenuCommand::CFormat, i, true);
    r->addSeparator();
    m_indM = r->addMenu(QStringLiteral("Инд-р t°"));
    add(m_indM, QStringLiteral("Задействовать"), MenuCommand::Ind, 0, true);
    m_indM->addSeparator();
    m_indPosM = m_indM->addMenu(QStringLiteral("Положение"));
    for (int i = 0; i < 6; ++i)
        add(m_indPosM, QString::fromUtf16(kIndicatorPositionCaptions[i]), MenuCommand::IndPos, i,
            true);
    m_indSizeM = m_indM->addMenu(QStringLiteral("Размер"));
    for (int i = 0; i < static_cast<int>(kIndicatorSizes.size()); ++i)
        add(m_indSizeM, QString::number(kIndicatorSizes[i]), MenuCommand::IndSize, i, true);
    r->addSeparator();
    add(r, QStringLiteral("Скриншот -> PNG"), MenuCommand::ScrShort);
    r->addSeparator();
    add(r, QStringLiteral("Шаблон -> Получить"), MenuCommand::Shablon, 0);
    add(r, QStringLiteral("Шаблон -> Вставить"), MenuCommand::Shablon, 1);
    r->addSeparator();
    add(r, QStringLiteral("Настройки"), MenuCommand::Options);
    r->addSeparator();
    add(r, QStringLiteral("О программе"), MenuCommand::About);
    add(r, QStringLiteral("E&xit"), MenuCommand::Exit);
}

PopupMenu::~PopupMenu() {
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
    temperFormatMenuAction()->setVisible(v.progMode == 0);
    clockFormatMenuAction()->setVisible(v.progMode == 1);
}

std::optional<MenuChoice> PopupMenu::choiceOf(const QAction* a) {
    if (!a || !a->data().isValid())
        return std::nullopt;
    const int key = a->data().toInt();
    return MenuChoice{static_cast<MenuCommand>(key / 100), key % 100};
}

std::optional<MenuChoice> PopupMenu::exec(const QPoint& globalPos) {
    return choiceOf(m_root->exec(globalPos));
}
