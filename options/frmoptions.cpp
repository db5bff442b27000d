/*
 * Builds and runs a frameless options window that stays on top and works on a session object.
 * Correction, tray look, file naming, prefix, counter and save event go to the session as soon as
 * their control changes; provider, addresses, autorun, version check, folder and period wait in
 * the controls until choices() gathers them for press(). The constructor builds, loads, connects
 * and places, in that order, so loading reaches no handler. Buttons, keys and the window system
 * all end in press(), abandon() leaves without it, and m_closing keeps either from running twice.
 */
#include "options/frmoptions.h"

#include "client/ctltemper.h"
#include "core/generalsettings.h"
#include "editor/colordialog.h"
#include "options/colourpatch.h"
#include "options/correction.h"
#include "options/serverlist.h"
#include "platform/dialogplacement.h"
#include "platform/keeponscreen.h"
#include "platform/messagebox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// placeWindow() reads the position under this key and press() writes it there, so both must use
// the same one.
constexpr WindowPosKey kPosKey = WindowPosKey::Options;

// Red sits in the low byte and blue in the third, the reverse of the usual RRGGBB: 0x0000C8 gives
// QColor(200, 0, 0). Bits above the third byte are ignored.
QColor colourOf(std::uint32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The parent owns the box, so nothing here deletes it. An empty tip leaves the tooltip unset.
QGroupBox* frame(const QString& caption, QWidget* parent, const QString& tip = {}) {
    auto* box = new QGroupBox(caption, parent);
    if (!tip.isEmpty())
        box->setToolTip(tip);
    return box;
}

QLabel* label(const QString& text, QWidget* parent, const QString& tip = {}) {
    auto* l = new QLabel(text, parent);
    if (!tip.isEmpty())
        l->setToolTip(tip);
    return l;
}

// Returns the pointer with its own type, so a control can be created, given its tip and stored in
// one expression.
template <typename T>
T* withTip(T* widget, const QString& tip) {
    widget->setToolTip(tip);
    return widget;
}

// The built-in entries' names are stored with the server list and stay as they are there; only
// the list shows them in the user's language. An entry a user named keeps its name.
QStringList shownProviderNames(QStringList names) {
    static const char* const builtIn[] = {QT_TRANSLATE_NOOP("frmOptions", "Интернет"),
                                          QT_TRANSLATE_NOOP("frmOptions", "Локальный")};
    // The list is taken by value, so translating it leaves the caller's names alone. A name must
    // match a built-in one exactly; the order stays the same, because the combo box index is also
    // the index into the addresses.
    for (QString& name : names) {
        for (const char* source : builtIn) {
            if (name == QString::fromUtf8(source))
                name = QCoreApplication::translate("frmOptions", source);
        }
    }
    return names;
}

} // namespace

// Follows the layout on the screen rather than the array indexes: naming goes 0, 3, 2, 1, and
// "Ввод" (1) comes before "Отмена" (0). It reads the pointers in m_ui, so buildControls() calls it
// after the last control is made. A new control needs an entry here to get its place in the chain.
std::vector<QWidget*> frmOptions::Controls::tabOrder() const {
    const Controls& u = *this;
    return {u.cmbProv,
            u.txtProvIP,
            u.chkVer,
            u.chkAutoRun,
            u.scrlT,
            u.picTIconColor[0],
            u.picTIconColor[1],
            u.picTIconColor[2],
            u.picTIconColor[3],
            u.optIconTray[0],
            u.optIconTray[1],
            u.chkTransparent,
            u.chkFontBold,
            u.txtScrPref,
            u.optScrName[0],
            u.optScrName[3],
            u.chkSaveScrNum,
            u.optScrName[2],
            u.optScrName[1],
            u.optSaveEvent[1],
            u.txtScrSaveTime,
            u.optSaveEvent[0],
            u.txtScrSortDir,
            u.chkOkCancel[1],
            u.chkOkCancel[0]};
}

frmOptions::frmOptions(OptionsHost host, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_session(std::move(host)) {
    // close() also deletes the dialog, so code that may run after a close has to check that the
    // object still exists, as pickColour() does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Настройки"));
    setAutoFillBackground(true);
    buildControls();
    loadControls();
    connectControls();
    placeWindow();
}

frmOptions::~frmOptions() = default;

// Creates the widgets and layouts without any settings in them. The array indexes carry meaning:
// those of optScrName, optSaveEvent and picTIconColor are passed to the session as they are, so
// they can't be renumbered for the sake of the layout.
void frmOptions::buildControls() {
    Controls& u = m_ui;

    // --- Programme settings: server, version and autorun, correction ------------------------
    u.fram[2] = frame(tr("Настройки программы"), this);
    const QString provTip = tr("Выбор провайдера сети получения температуры");
    u.fram[0] = frame(tr("Выбор провайдера"), u.fram[2], provTip);
    u.cmbProv = withTip(new QComboBox(u.fram[0]), provTip);
    u.txtProvIP = withTip(new QLineEdit(u.fram[0]),
                          tr("Адреса серверов выбранного провайдера через запятую: имя или "
                             "IP-адрес, после него может стоять :порт (без него 25002)"));
    u.txtProvIP->setMaxLength(kServerListMaxLength);
    u.lblProvIPHint = new QLabel(u.fram[0]);
    u.lblProvIPHint->setWordWrap(true);
    QPalette hintColours = u.lblProvIPHint->palette();
    hintColours.setColor(QPalette::WindowText, QColor(200, 0, 0));
    // A palette set on the label replaces its text colour alone; the rest of its colours come from
    // the copy taken above.
    u.lblProvIPHint->setPalette(hintColours);
    u.lblProvIPHint->hide();
    u.fram[1] = frame(QString(), u.fram[2]);
    u.chkVer = withTip(new QCheckBox(tr("Версия"), u.fram[1]),
                       tr("Вкл/Выкл проверку новой версии термометра"));
    u.chkAutoRun = withTip(new QCheckBox(tr("Автозапуск"), u.fram[1]),
                           tr("Вкл/Выкл запуска программы при входе в систему"));
    u.fram[3] = frame(tr("Коррекция т-ры"), u.fram[2]);
    u.lblTCor =
        label(QStringLiteral("0.0"), u.fram[3], tr("Коррекция температуры от -10 до +10 °C"));
    u.lblTCor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for «-10.0», so that the caption does not jitter while it is spun.
    u.lblTCor->setMinimumWidth(u.lblTCor->fontMetrics().horizontalAdvance(QStringLiteral("-10.0")) +
                               4);
    QLabel* degrees = label(QStringLiteral("°C"), u.fram[3], tr("Это температура"));
    u.scrlT = new QScrollBar(Qt::Vertical, u.fram[3]);
    // A vertical scroll bar has its minimum at the top, so moving up towards -201 raises the
    // correction.
    u.scrlT->setRange(kCorrectionSpinMinimum, kCorrectionSpinMaximum);
    u.scrlT->setSingleStep(kCorrectionSpinSmallStep);
    u.scrlT->setPageStep(kCorrectionSpinLargeStep);
    // Strong focus lets the bar be reached with Tab as well as by a click, which its place in
    // tabOrder() relies on.
    u.scrlT->setFocusPolicy(Qt::StrongFocus);
    // The height follows the combo box, which therefore has to exist by now.
    u.scrlT->setFixedHeight(u.cmbProv->sizeHint().height() + 4);

    auto* provLayout = new QVBoxLayout(u.fram[0]);
    provLayout->addWidget(u.cmbProv);
    provLayout->addWidget(u.txtProvIP);
    provLayout->addWidget(u.lblProvIPHint);
    auto* flagsLayout = new QVBoxLayout(u.fram[1]);
    flagsLayout->addWidget(u.chkVer);
    flagsLayout->addWidget(u.chkAutoRun);
    auto* corLayout = new QHBoxLayout(u.fram[3]);
    corLayout->addWidget(u.lblTCor);
    corLayout->addWidget(degrees);
    corLayout->addWidget(u.scrlT);
    auto* programLayout = new QGridLayout(u.fram[2]);
    programLayout->addWidget(u.fram[0], 0, 0, 1, 2);
    programLayout->addWidget(u.fram[1], 1, 0);
    programLayout->addWidget(u.fram[3], 1, 1);

    // --- Tray icon: colour patches and the kind of icon --------------------------------------
    u.fram[4] = frame(tr("Иконка в трее"), this);
    u.fram[7] = frame(tr("Цвет при температуре"), u.fram[4]);
    u.fram[5] = frame(QStringLiteral("(+)"), u.fram[7], tr("При положительной темп-ре"));
    u.fram[8] = frame(QStringLiteral("(-)"), u.fram[7], tr("При отрицательной темп-ре"));
    const QString patchTips[4] = {tr("Цвет цифр в трее при темп-ре большей или равной нулю"),
                                  tr("Цвет фона иконки в трее при темп-ре большей или равной нулю"),
                                  QString(), QString()};
    // Patches 0 and 1 go to the frame for zero and above, 2 and 3 to the one below zero; within a
    // frame the even index is the digits and the odd one the background. So i = 3 lands in
    // fram[8], row 1. The same index selects the entry in tray.colours.
    for (int i = 0; i < 4; ++i) {
        QGroupBox* owner = i < 2 ? u.fram[5] : u.fram[8];
        auto* grid = qobject_cast<QGridLayout*>(owner->layout());
        // The first patch of a frame makes the grid and the second finds it again.
        if (!grid)
            grid = new QGridLayout(owner);
        auto* patch = new ColourPatch(owner);
        if (!patchTips[i].isEmpty())
            patch->setToolTip(patchTips[i]);
        u.picTIconColor[i] = patch;
        const int row = i % 2;
        grid->addWidget(label(row == 0 ? tr("Цифры") : tr("Фон"), owner), row, 0);
        grid->addWidget(patch, row, 1);
    }
    auto* colourLayout = new QHBoxLayout(u.fram[7]);
    colourLayout->addWidget(u.fram[5]);
    colourLayout->addWidget(u.fram[8]);

    u.fram[6] = frame(tr("Вид"), u.fram[4]);
    u.optIconTray[0] =
        withTip(new QRadioButton(tr("Классический"), u.fram[6]), tr("Обычный вид иконки в трее"));
    u.optIconTray[1] =
        withTip(new QRadioButton(tr("Цифровой"), u.fram[6]),
                tr("Отображает темпер-ру в трее (десятые градуса будут округляться)"));
    u.chkTransparent = withTip(new QCheckBox(tr("Прозрачный"), u.fram[6]),
                               tr("Включает прозрачность фона иконки в трее"));
    u.chkFontBold = withTip(new QCheckBox(tr("Жирный"), u.fram[6]), tr("Жирный шрифт цифр в трее"));
    auto* trayKind = new QButtonGroup(u.fram[6]);
    trayKind->addButton(u.optIconTray[0], 0);
    trayKind->addButton(u.optIconTray[1], 1);
    auto* kindLayout = new QVBoxLayout(u.fram[6]);
    kindLayout->setSpacing(2);
    kindLayout->addWidget(u.optIconTray[0]);
    kindLayout->addWidget(u.optIconTray[1]);
    kindLayout->addWidget(u.chkTransparent);
    kindLayout->addWidget(u.chkFontBold);
    auto* trayLayout = new QHBoxLayout(u.fram[4]);
    trayLayout->addWidget(u.fram[7]);
    trayLayout->addWidget(u.fram[6]);

    // --- Snapshots: naming, event, folder -----------------------------------------------------
    u.fram[9] = frame(tr("Настройки сохранения скриншотов"), this);
    u.fram[11] = frame(tr("Формирование имени"), u.fram[9]);
    QLabel* prefixLabel = label(tr("Префикс"), u.fram[11]);
    u.txtScrPref = new QLineEdit(u.fram[11]);
    QLabel* nameLabel = label(tr("Имя"), u.fram[11]);
    u.optScrName[0] = withTip(new QRadioButton(tr("Отключить"), u.fram[11]),
                              tr("Оставляет в имени только Префикс"));
    u.optScrName[3] =
        withTip(new QRadioButton(tr("Номер"), u.fram[11]), tr("Нумерация от 0 до 9999"));
    u.chkSaveScrNum = withTip(new QCheckBox(QStringLiteral("0"), u.fram[11]),
                              tr("Вкл: сохраняет нумерацию между сеансами; Выкл: "
                                 "обнуляет нумерацию при запуске"));
    u.optScrName[2] = withTip(new QRadioButton(tr("Дата-2"), u.fram[11]),
                              tr("Формат: День_Мес_Год__час_мин_сек"));
    u.optScrName[1] = withTip(new QRadioButton(tr("Дата-1"), u.fram[11]),
                              tr("Формат: Год_Мес_День__час_мин_сек"));
    QLabel* sampleLabel = label(tr("Пример"), u.fram[11]);
    u.lblScrShName = new QLabel(u.fram[11]);
    u.lblScrShName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for the longest sample of the default prefix, so the dialog keeps its size.
    u.lblScrShName->setMinimumWidth(u.lblScrShName->fontMetrics().horizontalAdvance(
                                        QStringLiteral("ZqScr_2013_03_07__14_05_09.png")) +
                                    8);
    auto* naming = new QButtonGroup(u.fram[11]);
    for (int i = 0; i < 4; ++i)
        naming->addButton(u.optScrName[i], i);
    auto* nameLayout = new QGridLayout(u.fram[11]);
    nameLayout->addWidget(prefixLabel, 0, 0);
    nameLayout->addWidget(u.txtScrPref, 0, 1, 1, 3);
    nameLayout->addWidget(nameLabel, 1, 0);
    nameLayout->addWidget(u.optScrName[0], 1, 1);
    auto* counterRow = new QHBoxLayout;
    counterRow->setSpacing(2);
    counterRow->addWidget(u.optScrName[3]);
    counterRow->addWidget(u.chkSaveScrNum);
    counterRow->addStretch();
    nameLayout->addLayout(counterRow, 1, 2);
    nameLayout->addWidget(u.optScrName[2], 2, 1);
    nameLayout->addWidget(u.optScrName[1], 2, 2);
    nameLayout->addWidget(sampleLabel, 3, 0);
    nameLayout->addWidget(u.lblScrShName, 3, 1, 1, 3);
    nameLayout->setColumnStretch(3, 1);

    u.fram[10] = frame(tr("Событие"), u.fram[9]);
    u.optSaveEvent[1] = new QRadioButton(tr("Каждые"), u.fram[10]);
    u.txtScrSaveTime =
        withTip(new QLineEdit(u.fram[10]), tr("Периодичность сохранения скриншотов (1-9999)"));
    // Four characters hold the largest period, 9999. The limit also cuts text set by code, which
    // loadControls() allows for.
    u.txtScrSaveTime->setMaxLength(4);
    u.txtScrSaveTime->setAlignment(Qt::AlignCenter);
    u.txtScrSaveTime->setFixedWidth(
        u.txtScrSaveTime->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    QLabel* minutes = label(tr("минут"), u.fram[10]);
    u.optSaveEvent[0] = new QRadioButton(tr("Только вручную"), u.fram[10]);
    auto* events = new QButtonGroup(u.fram[10]);
    events->addButton(u.optSaveEvent[0], 0);
    events->addButton(u.optSaveEvent[1], 1);
    auto* eventLayout = new QHBoxLayout(u.fram[10]);
    eventLayout->addWidget(u.optSaveEvent[1]);
    eventLayout->addWidget(u.txtScrSaveTime);
    eventLayout->addWidget(minutes);
    eventLayout->addSpacing(12);
    eventLayout->addWidget(u.optSaveEvent[0]);
    eventLayout->addStretch();

    QLabel* placeLabel = label(tr("Место"), u.fram[9]);
    u.txtScrSortDir = new QLineEdit(u.fram[9]);
    auto* placeRow = new QHBoxLayout;
    placeRow->addWidget(placeLabel);
    placeRow->addWidget(u.txtScrSortDir, 1);
    auto* snapshotLayout = new QVBoxLayout(u.fram[9]);
    snapshotLayout->addWidget(u.fram[11]);
    snapshotLayout->addWidget(u.fram[10]);
    snapshotLayout->addLayout(placeRow);
    snapshotLayout->addStretch();

    // --- Buttons ------------------------------------------------------------------------------
    u.chkOkCancel[1] = new QPushButton(tr("Ввод"), this);
    u.chkOkCancel[0] = new QPushButton(tr("Отмена"), this);
    // With auto-default on, a focused button would answer Return with its own click; with it off
    // the key is left to keyPressEvent().
    for (QPushButton* b : u.chkOkCancel)
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(u.chkOkCancel[1]);
    buttons->addWidget(u.chkOkCancel[0]);

    auto* left = new QVBoxLayout;
    left->addWidget(u.fram[2]);
    left->addWidget(u.fram[4]);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(u.fram[9]);
    right->addLayout(buttons);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    top->setSpacing(6);
    top->addLayout(left);
    top->addLayout(right, 1);
    // The window takes the size its layout asks for and can't be resized by hand. It also grows
    // and shrinks by itself when the address hint is shown or hidden.
    top->setSizeConstraint(QLayout::SetFixedSize);

    const std::vector<QWidget*> order = u.tabOrder();
    // Each call links one pair, so the pairs have to be made from front to back for the whole
    // chain to hold.
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Frames within frames: the style's default margins would make the dialog twice as wide.
    for (QGroupBox* box : u.fram) {
        if (!box)
            continue;
        // The frames cover most of the window and would receive the presses meant for dragging it;
        // eventFilter() picks them up here.
        box->installEventFilter(this);
        // Relies on the frame having its layout already, so this loop stays after the code that
        // creates them.
        box->layout()->setContentsMargins(6, 2, 6, 4);
        box->layout()->setSpacing(4);
    }
}

// Meant to run once, before connectControls(): addItems() appends to the list, and the provider
// handler has no loading check of its own. What the handlers would have done for the first display
// is done by direct calls to showAddressHint(), prefixRule() and iconTrayClicked().
void frmOptions::loadControls() {
    Controls& u = m_ui;
    const OptionsHost& host = m_session.host();
    const ProgramState& state = *host.state;
    const SnapshotSettings& scr = *host.snapshots;
    m_loadingControls = true;

    // 1. The server list, read through the client's own selection.
    u.cmbProv->addItems(shownProviderNames(m_session.providerNames()));
    u.cmbProv->setCurrentIndex(m_session.providerIndex());
    // A working copy of the addresses of all providers, indexed like the combo box. Edits stay in
    // it until press(), so switching between providers loses nothing.
    m_typedAddresses = m_session.providerAddresses();
    m_addressEntry = u.cmbProv->currentIndex();
    // value() answers an empty string for an index outside the list, such as -1 when no provider
    // is selected.
    u.txtProvIP->setText(m_typedAddresses.value(m_addressEntry));
    showAddressHint();

    // 2, 3. The spinner shows the correction without applying it. One beyond the spinner's
    // range puts it at the nearest end and the caption keeps the real value until it is spun.
    const double cor = m_session.savedCorrection();
    m_bLoading = true;
    u.scrlT->setValue(SpinForCorrection(cor));
    m_bLoading = false;
    // A stored 12.3 would give spin value -224, which is clamped to -201; the caption built from
    // that would read "10.0", so the second branch shows "12.3" instead.
    u.lblTCor->setText(CorrectionFitsSpinner(cor)
                           ? CorrectionCaption(CorrectionForSpin(u.scrlT->value()))
                           : CorrectionCaption(cor));

    // 4.
    u.chkAutoRun->setChecked(state.autoRun);
    u.chkVer->setChecked(state.versionCheck);

    // 6.
    u.txtScrSortDir->setText(scr.snapshotFolder);
    u.txtScrPref->setText(scr.snapshotPrefix);
    // Just the value 1 selects the periodic event; any other number counts as manual, which also
    // keeps the array index valid.
    const int event = scr.snapshotAuto == 1 ? 1 : 0;
    u.optSaveEvent[event]->setChecked(true);
    // The number is limited before it becomes text because the box would otherwise cut it to four
    // characters: 12000 would turn into "1200" rather than "9999".
    u.txtScrSaveTime->setText(
        CorrectedPeriodText(QString::number(std::min(scr.snapshotMinutes, 9999))));

    // 8.
    if (scr.snapshotNaming >= 0 && scr.snapshotNaming <= 3)
        u.optScrName[scr.snapshotNaming]->setChecked(true);
    u.chkSaveScrNum->setChecked(scr.snapshotKeepCounter == 1);
    m_loadingControls = false;
    // Called by hand because textChanged is not connected yet. It needs the prefix in its box, and
    // it fills the sample label.
    prefixRule();

    // 9, 10, 11.
    m_loadingControls = true;
    u.optIconTray[state.tray.digital ? 1 : 0]->setChecked(true);
    m_loadingControls = false;
    // Brings the two check boxes that belong to the digital icon into line with the kind just
    // loaded.
    iconTrayClicked();
    m_loadingControls = true;
    u.chkFontBold->setChecked(state.tray.bold);
    u.chkTransparent->setChecked(state.tray.transparent);
    for (int i = 0; i < 4; ++i)
        static_cast<ColourPatch*>(u.picTIconColor[i])->setColour(colourOf(state.tray.colours[i]));
    m_loadingControls = false;
}

void frmOptions::connectControls() {
    Controls& u = m_ui;
    connect(u.scrlT, &QScrollBar::valueChanged, this, &frmOptions::scrlTChanged);
    connect(u.cmbProv, &QComboBox::currentIndexChanged, this, &frmOptions::providerChosen);
    // textEdited reports the user's typing and not setText(), so showing another provider's
    // addresses does not come back as an edit.
    connect(u.txtProvIP, &QLineEdit::textEdited, this, &frmOptions::addressesEdited);
    for (int i = 0; i < 4; ++i)
        connect(u.picTIconColor[i], &QAbstractButton::clicked, this, [this, i] { pickColour(i); });
    // Choosing one radio button also switches the other off, and both report it. Reacting to "on"
    // alone gives one call for each change.
    for (QRadioButton* opt : u.optIconTray)
        connect(opt, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !m_loadingControls)
                iconTrayClicked();
        });
    connect(u.chkFontBold, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loadingControls)
            m_session.setTrayBold(on);
    });
    connect(u.chkTransparent, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loadingControls)
            m_session.setTrayTransparent(on);
    });
    for (int i = 0; i < 4; ++i)
        connect(u.optScrName[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on || m_loadingControls)
                return;
            m_session.setNaming(i);
            prefixRule();
        });
    // textChanged also fires when prefixRule() itself rewrites the box; its m_inPrefixRule guard
    // stops that second call.
    connect(u.txtScrPref, &QLineEdit::textChanged, this, [this] {
        if (!m_loadingControls)
            prefixRule();
    });
    connect(u.chkSaveScrNum, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loadingControls)
            return;
        m_session.setKeepCounter(on);
        prefixRule();
    });
    for (int i = 0; i < 2; ++i)
        connect(u.optSaveEvent[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on && !m_loadingControls)
                m_session.setSaveEvent(i);
        });
    connect(u.txtScrSaveTime, &QLineEdit::textChanged, this, &frmOptions::periodChanged);
    // The folder is checked when the box is left or Return is pressed, not at each key, since a
    // half-typed path would be replaced under the user's hands.
    connect(u.txtScrSortDir, &QLineEdit::editingFinished, this, &frmOptions::folderEdited);
    connect(u.chkOkCancel[1], &QPushButton::clicked, this, [this] { press(1); });
    connect(u.chkOkCancel[0], &QPushButton::clicked, this, [this] { press(0); });
}

// The steps go from the weakest wish to the strongest: beside the label, then the stored position,
// then the limits of the screen. The size has to be settled first, because both placements
// calculate with it.
void frmOptions::placeWindow() {
    adjustSize();
    const OptionsHost& host = m_session.host();
    // The host may supply no geometry function. The rectangle is then null, its centre is (0, 0),
    // and the screen at that point is used, or the primary one if there is none.
    const QRect label = host.labelGeometry ? host.labelGeometry() : QRect();
    QScreen* screen = QGuiApplication::screenAt(label.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (!label.isEmpty() && screen)
        move(PlaceBeside(label, size(), available));
    // 12. A stored position wins, as long as the dialog can be seen there and leaves the
    // label it changes in sight.
    if (const auto pos = ReadWindowPosSetting(kPosKey))
        move(PlaceClearOf(*pos, size(), label, available));
    KeepOnScreen(*this);
    // Screens can change while the dialog is open, so the check is repeated from this callback.
    WatchScreens(this, [this] { KeepOnScreen(*this); });
}

void frmOptions::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown, it has its frame: all of it must be on the screen.
    KeepOnScreen(*this);
    KeepOnScreenOnceFramed(*this);
}

// Spin value -86 gives (86 - 101) / 10 = -1.5, shown as "-1.5" and read back from that text for
// the session. During loading the caption still follows, but nothing is stored.
void frmOptions::scrlTChanged(int value) {
    m_ui.lblTCor->setText(CorrectionCaption(CorrectionForSpin(value)));
    if (m_bLoading)
        return;
    // The caption's number is what is stored, so that the label and "TCorrect" agree with it.
    m_session.setCorrection(CorrectionFromCaption(m_ui.lblTCor->text()));
}

// Takes the present colour from the session's host, asks for a new one and applies it to the patch
// and the tray at once, without waiting for "Ввод".
void frmOptions::pickColour(int index) {
    auto* patch = static_cast<ColourPatch*>(m_ui.picTIconColor[index]);
    const std::uint32_t current = m_session.host().state->tray.colours[index];
    const QPointer<frmOptions> self(this);
    const int answered = ShowColorDialog(static_cast<int>(current), this);
    // The program may have ended, or this dialog closed, while the colour dialog was open.
    if (!self || m_closing || m_session.finished())
        return;
    if (static_cast<std::uint32_t>(answered) == current)
        return;
    patch->setColour(colourOf(static_cast<std::uint32_t>(answered)));
    // Keeps the three colour bytes and drops whatever the answer holds above them.
    m_session.setTrayColour(index, static_cast<std::uint32_t>(answered) & 0xFFFFFF);
}

// Transparency and bold apply to the digital icon, so they are disabled for the classic one.
// Disabling leaves their check marks as they are, and they are back in force on the screen when
// the user returns to the digital kind.
void frmOptions::iconTrayClicked() {
    const bool digital = m_ui.optIconTray[1]->isChecked();
    m_ui.chkTransparent->setEnabled(digital);
    m_ui.chkFontBold->setEnabled(digital);
    m_session.setTrayDigital(digital);
}

// Hands the typed prefix to the session, which answers with the text to show, and then refreshes
// the sample name. The sample is read after applyPrefix() so that it reflects the new prefix.
// Changes of naming and counter come through here too, for the sample's sake.
void frmOptions::prefixRule() {
    if (m_inPrefixRule)
        return;
    m_inPrefixRule = true;
    const QString shown = m_session.applyPrefix(m_ui.txtScrPref->text());
    m_ui.lblScrShName->setText(m_session.sampleName());
    // The box is written only when the text differs; rewriting it at each key would move the
    // cursor while the user types.
    if (m_ui.txtScrPref->text() != shown) {
        m_ui.txtScrPref->setText(shown);
        m_ui.txtScrPref->selectAll();
    }
    m_inPrefixRule = false;
}

void frmOptions::periodChanged() {
    QLineEdit* box = m_ui.txtScrSaveTime;
    // setText() below fires textChanged and runs this method again. The second run stops at the
    // comparison, provided CorrectedPeriodText() leaves its own results unchanged.
    const QString corrected = CorrectedPeriodText(box->text());
    if (corrected == box->text())
        return;
    box->setText(corrected);
    // Selected, so that the next key typed replaces the "5".
    box->selectAll();
}

// A blank entry, spaces included, stands for the folder now in force. Whatever is tried, the box
// ends up showing either the folder that was accepted or the default one. Rewriting it does not
// emit editingFinished, so there is no second round.
void frmOptions::folderEdited() {
    QLineEdit* box = m_ui.txtScrSortDir;
    const QString typed = box->text();
    const SnapshotSettings& scr = *m_session.host().snapshots;
    const auto folder =
        WritableSnapshotFolder(typed.trimmed().isEmpty() ? scr.snapshotFolder : typed);
    // What "Ввод" will put in force: the folder itself, or the default one in its place.
    const QString shown = folder ? *folder : m_session.host().state->folders.snapshotDefaultFolder;
    if (shown != typed)
        box->setText(shown);
}

void frmOptions::providerChosen(int index) {
    if (index < 0 || index >= m_typedAddresses.size())
        return;
    // Set before the text and the hint, because showAddressHint() compares the box with the stored
    // addresses of this entry. The previous entry needs no saving here: addressesEdited() has
    // recorded it at each key.
    m_addressEntry = index;
    m_ui.txtProvIP->setText(m_typedAddresses[index]);
    showAddressHint();
}

void frmOptions::addressesEdited(const QString& text) {
    if (m_addressEntry < 0 || m_addressEntry >= m_typedAddresses.size())
        return;
    m_typedAddresses[m_addressEntry] = text;
    showAddressHint();
}

void frmOptions::showAddressHint() {
    // A list as it came from the settings is not the user's typing to be told about.
    const QString text = m_ui.txtProvIP->text();
    // Typing the stored text back skips the check as well, so an old list can be restored even if
    // the check would now object to it.
    const bool asStored = text == m_session.providerAddresses().value(m_addressEntry);
    const ServerListCheck check = asStored ? ServerListCheck{text, {}} : CheckServerList(text);
    m_ui.lblProvIPHint->setText(check.problem);
    m_ui.lblProvIPHint->setVisible(!check.ok());
}

// Carries just the settings that wait for the buttons. The addresses are those of all providers,
// not of the selected one alone, and the period is passed as text.
OptionsChoices frmOptions::choices() const {
    OptionsChoices c;
    c.providerIndex = m_ui.cmbProv->currentIndex();
    c.providerAddresses = m_typedAddresses;
    c.autoRun = m_ui.chkAutoRun->isChecked();
    c.versionCheck = m_ui.chkVer->isChecked();
    c.snapshotFolder = m_ui.txtScrSortDir->text();
    c.snapshotMinutes = m_ui.txtScrSaveTime->text();
    return c;
}

// Index 1 accepts and 0 cancels; both store the window position and close. The guard at the top
// makes a second press, or one after the session has ended, do nothing.
void frmOptions::press(int index) {
    if (m_closing || m_session.finished())
        return;
    if (index == 1) {
        // A list that cannot be used is mended by the user, not stored or dropped unseen.
        if (const auto problem = m_session.addressProblem(choices())) {
            // The faulty list may belong to a provider that is not on show. Selecting it runs
            // providerChosen(), which puts its addresses in the box before the focus goes there,
            // and the dialog stays open.
            m_ui.cmbProv->setCurrentIndex(problem->first);
            m_ui.txtProvIP->setFocus();
            ShowMessageBox(problem->second + QStringLiteral("\n\n") +
                               tr("Исправьте адреса сервера или верните прежние."),
                           tr("Настройки"), MessageIcon::Exclamation);
            return;
        }
        // The folder box may not have reported its edit yet, for example while it still has the
        // focus. Correcting it here means the choices() call below reads the final text.
        folderEdited();
    }
    m_session.press(index == 1, choices());
    WriteWindowPosSetting(kPosKey, pos());
    // Has to be set before close(): closeEvent() would otherwise take the close for one from the
    // window system and cancel on top of what was just accepted.
    m_closing = true;
    emit closing();
    close();
}

// Closes without pressing either button: the session is not told and the position is not stored.
// Setting m_closing first keeps closeEvent() from turning this into a cancel.
void frmOptions::abandon() {
    if (m_closing)
        return;
    m_closing = true;
    emit closing();
    close();
}

// Sees the keys that the focused control passes on, so Return typed in a text box arrives here
// after the box has reported its editing as finished.
void frmOptions::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape: press(0); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: press(1); break;
    default: QWidget::keyPressEvent(event);
    }
}

void frmOptions::closeEvent(QCloseEvent* event) {
    // Closed through the window system (Alt+F4): one press of "Отмена".
    if (!m_closing)
        press(0);
    // Accepted in any case, even when press(0) returned early because the session had already
    // ended.
    event->accept();
}

bool frmOptions::dragPress(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return false;
    m_pressed = true;
    m_moving = false;
    // The distance from the window's corner to the pointer. A press at (510, 320) on a window at
    // (500, 300) stores (10, 20); moving the pointer to (530, 330) then puts the window at (520,
    // 310).
    m_pressOffset = event->globalPosition().toPoint() - pos();
    return true;
}

bool frmOptions::dragMove(QMouseEvent* event) {
    if (!m_pressed)
        return false;
    // The button may have been released where no release event reached this window. Without this
    // test the dialog would go on following the pointer.
    if (!event->buttons().testFlag(Qt::LeftButton)) {
        dragRelease();
        return false;
    }
    // The system move is offered once per drag, on the first movement. If it is refused, m_moving
    // stays set and later movements go straight to the move() below.
    if (!m_moving) {
        m_moving = true;
        // The window system's own move where it offers one; it ends with the button.
        QWindow* w = windowHandle();
        if (w && w->startSystemMove()) {
            // From here the window system leads the drag, so the state is cleared at once rather
            // than on a release that may not be delivered.
            dragRelease();
            return true;
        }
    }
    move(event->globalPosition().toPoint() - m_pressOffset);
    return true;
}

void frmOptions::dragRelease() {
    m_pressed = false;
    m_moving = false;
}

void frmOptions::mousePressEvent(QMouseEvent* event) {
    if (!dragPress(event))
        QWidget::mousePressEvent(event);
}

void frmOptions::mouseMoveEvent(QMouseEvent* event) {
    if (!dragMove(event))
        QWidget::mouseMoveEvent(event);
}

void frmOptions::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragRelease();
    QWidget::mouseReleaseEvent(event);
}

bool frmOptions::eventFilter(QObject* watched, QEvent* event) {
    // Presses on a frame (its caption and the space between its controls) move the window too.
    auto* box = qobject_cast<QGroupBox*>(watched);
    if (box) {
        switch (event->type()) {
        // A left press is consumed by returning true; with another button dragPress() answers
        // false and the frame gets the event as usual.
        case QEvent::MouseButtonPress: return dragPress(static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove: return dragMove(static_cast<QMouseEvent*>(event));
        // Breaks instead of returning, so the frame still receives its release after the drag has
        // been ended.
        case QEvent::MouseButtonRelease: dragRelease(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmOptions::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Without a title bar the window needs an edge of its own against what lies behind it.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so both are
    // reduced by one; otherwise the right and bottom edges would fall outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
