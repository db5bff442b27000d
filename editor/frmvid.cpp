#include "editor/frmvid.h"

#include "core/generalsettings.h"
#include "core/settings.h"
#include "editor/colourpickermodel.h"
#include "editor/editorhost.h"
#include "editor/editorvalues.h"
#include "editor/editorwheelfilter.h"
#include "editor/fontlisting.h"
#include "editor/palettemarker.h"
#include "editor/textureadjust.h"
#include "editor/texturegallery.h"
#include "platform/dialogplacement.h"
#include "platform/keeponscreen.h"
#include "platform/timesource.h"
#include "render/fontstandins.h"
#include "render/labelfont.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {
// At 15 twips a pixel this is 332 pixels.
constexpr int kEditorWidthTwips = 4980;

// Sets a bar and runs its change handling exactly once, whether or not the value moved: the
// handler writes the value back into the record as a whole number within the bar's range.
template <typename Handler>
void setBar(QScrollBar* bar, int value, Handler handler) {
    {
        // Signals are held back while the value is set, so that a handler connected to
        // valueChanged does not run in addition to the call below.
        const QSignalBlocker block(bar);
        bar->setValue(value);
    }
    handler();
}
} // namespace

frmVid::frmVid(EditorHost& host, TimeSource& time, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_host(host),
      m_style(host.labelStyle()), m_tmr0(time.createTimer()),
      m_colourPicker(new ColourPickerModel(m_style, this)),
      m_adjust(new TextureAdjustModel(m_style, this)), m_gallery(new TextureGallery(m_style, this)),
      m_wheel(new EditorWheelFilter(this, this)) {
    setObjectName(QStringLiteral("frmVid"));
    setWindowTitle(tr("Вид"));
    setAttribute(Qt::WA_DeleteOnClose);
    const auto redraw = [this] { this->redraw(); };
    m_colourPicker->setRedraw(redraw);
    m_adjust->setRedraw(redraw);
    m_gallery->setRedraw(redraw);
    buildWindow();
    connectControls();
    connectColourControls();
    connectWheel();
    watchChildren();
    m_tmr0->setInterval(300);
    m_tmr0->setHandler([this] { tmr0_Timer(); });
}

bool frmVid::appActive() const {
    return m_wheel->applicationActive();
}

frmVid::~frmVid() {
    // A window destroyed without closing (the program ending) still leaves the flag right.
    if (m_opened && !m_unloading)
        m_host.setEditorOpen(false);
}

int frmVid::px(double twips) const {
    // Logical pixels: Qt scales them for the screen, so 15 twips a pixel holds at any scale.
    return static_cast<int>(std::lround(twips / 15.0));
}

// A number without an element falls back to the text, so callers can use the reference without a
// check.
StyleElement& frmVid::current() {
    StyleElement* e = m_style.element(m_currentElement);
    return e ? *e : m_style.text;
}

void frmVid::redraw() {
    if (m_livePreview)
        m_host.redrawLabel();
}

// ---- Opening and closing ----

void frmVid::Open() {
    if (m_opened)
        return;
    m_opened = true;
    // Cancel puts back the record exactly as the editor found it, before the controls clamp
    // stored values into their ranges.
    m_savedStyle = m_style;

    m_livePreview = false;
    FontListing(*lstFont);
    QList<QListWidgetItem*> found = lstFont->findItems(m_style.fontName, Qt::MatchFixedString);
    if (found.isEmpty()) {
        // A desktop without the Windows fonts draws "Arial" with its metric twin: the list
        // shows the family the label is drawn with, while the stored name stays.
        const QString drawn = ResolveFontFamily(m_style.fontName);
        if (AreMetricCompatible(m_style.fontName, drawn))
            found = lstFont->findItems(drawn, Qt::MatchFixedString);
    }
    if (!found.isEmpty()) {
        lstFont->setCurrentItem(found.first());
        lstFont->scrollToItem(found.first(), QAbstractItemView::PositionAtCenter);
    }
    chkFontAttr[0]->setChecked(m_style.fontBold);
    chkFontAttr[1]->setChecked(m_style.fontItalic);
    chkFontAttr[2]->setChecked(m_style.fontUnderline);

    using namespace StyleRange;
    setBar(scrlFontSize, -ClampToRange(m_style.fontSize, int(kFontSizeMin), int(kFontSizeMax)),
           [this] { scrlFontSize_Change(); });
    setBar(scrlBorder,
           -ClampToRange(m_style.borderWidth, int(kBorderWidthMin), int(kBorderWidthMax)),
           [this] { scrlBorder_Change(); });
    const int shadowMax = int(kShadowOffsetMax);
    setBar(scrlShadowX, ClampToRange(m_style.shadowOffsetX, -shadowMax, shadowMax),
           [this] { scrlShadowX_Change(); });
    setBar(scrlShadowY, ClampToRange(m_style.shadowOffsetY, -shadowMax, shadowMax),
           [this] { scrlShadowY_Change(); });
    setBar(scrlTransAll, ClampToRange(m_style.overallTransparency, 0, kOverallTransparencyMax),
           [this] { scrlTransAll_Change(); });
    chkBrdDown->setChecked(m_style.borderUnderText);
    chkLineJoin->setChecked(m_style.smoothCorners != 0);
    if (m_style.lineAlignment >= 0 && m_style.lineAlignment <= 2)
        optAlignLine[m_style.lineAlignment]->setChecked(true);
    if (m_style.alignment >= 0 && m_style.alignment <= 2)
        optAlign[m_style.alignment]->setChecked(true);

    // The design width, unless the frames need more in this style and font.
    const QMargins margins = layout()->contentsMargins();
    const int framesWidth =
        m_scroll->widget()->minimumSizeHint().width() + margins.left() + margins.right();
    setFixedWidth(std::max(px(kEditorWidthTwips), framesWidth));
    int h = wantedHeight();
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        // Room for a title bar the window manager may add; when the frames must scroll, the
        // window grows by the scroll bar so that they keep their width.
        const bool scrolls = h > area.height() - 40;
        if (scrolls) {
            h = area.height() - 40;
            setFixedWidth(width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        }
        // Frames that fit exactly would still get a scroll bar from the scroll area's own
        // reckoning of the wrapped captions, which takes the room it then says is missing.
        m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded
                                                     : Qt::ScrollBarAlwaysOff);
        resize(width(), h);
        move(area.center() - QPoint(width() / 2, h / 2));
    } else {
        resize(width(), h);
    }
    if (const std::optional<QPoint> at = ReadWindowPosSetting(WindowPosKey::Editor))
        move(*at);
    // Its changes show on the label at once: where the editor would hide the glyphs (a stored
    // place or the centre of the screen), it opens beside them.
    const QRect glyphs = m_host.labelGlyphs();
    if (!glyphs.isEmpty()) {
        const QScreen* s = QGuiApplication::screenAt(glyphs.center());
        if (!s)
            s = QGuiApplication::primaryScreen();
        if (s)
            move(PlaceClearOf(pos(), frameGeometry().size(), glyphs, s->availableGeometry()));
    }
    // A stored place on a screen that has gone or shrunk since is not where the editor opens.
    KeepOnScreen(*this);
    WatchScreens(this, [this] { KeepOnScreen(*this); });

    m_host.showProgress(QRect(pos(), size()), tr("Загрузка..."));
    m_colourPicker->palette().UserColorLoad();
    for (int i = 0; i < kPaletteCells; ++i)
        showPaletteCell(i);
    buildGallery();

    m_wheel->setApplicationActive(true);
    OptClr_Click(static_cast<int>(ElementKind::Text));
    m_host.setEditorOpen(true);

    m_host.stopProgress();
    m_wheel->install();
    m_tmr0->setEnabled(true);
    show();
    // With its frame, known once shown (and once the window manager has framed it).
    KeepOnScreen(*this);
    KeepOnScreenOnceFramed(*this);
    raise();
    activateWindow();
}

void frmVid::UnloadSave(bool IsSave) {
    // Once unloading has begun, neither a save nor a cancel may touch the record again.
    if (m_unloading)
        return;
    // The client-state code partly follows the appearance, so it is recomputed only when the
    // edited record is kept.
    if (IsSave) {
        SaveLabelStyle(m_style);
        m_host.changeZapros();
    } else {
        // Assigned in place, so the host sees the old values again. This has to precede
        // unloadWindow, whose presentAgain shows the label from the record.
        m_style = m_savedStyle;
    }
    unloadWindow();
}

void frmVid::unloadWindow() {
    if (m_unloading)
        return;
    m_unloading = true;
    // The filter goes first, so that no late notch changes a record already saved or restored.
    m_wheel->remove();
    m_tmr0->setEnabled(false);
    m_livePreview = false;
    m_host.presentAgain();
    WriteWindowPosSetting(WindowPosKey::Editor, pos());
    m_colourPicker->palette().UserColorSave();
    m_host.setEditorOpen(false);
    // Listeners are told while the object still exists. The close() that follows enters
    // closeEvent, which finds m_unloading set and just accepts.
    emit closed();
    close();
}

// Reached either from unloadWindow with the work done, or straight from the window system, when
// the cancel still has to run.
void frmVid::closeEvent(QCloseEvent* event) {
    // Closing through the window system is a cancel: an edited record left unsaved on the label
    // would silently vanish at the next start.
    if (!m_unloading)
        UnloadSave(false);
    event->accept();
}

void frmVid::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape: UnloadSave(false); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: UnloadSave(true); break;
    default: QWidget::keyPressEvent(event); break;
    }
}

// ---- Element and fill mode ----

QString frmVid::GetElementName() const {
    return ElementGenitive(m_currentElement);
}

// The bar shows the reverse of alpha: 155 puts it at 100, which reads 39 percent. An alpha below
// 45 would pass the bar's end at 210, so the handler raises it to 45 in the record.
void frmVid::Trans2Scrol() {
    setBar(scrlTrans, ClampToRange(255 - current().alpha, 0, kElementTransparencyMax),
           [this] { scrlTrans_Change(); });
}

void frmVid::Trans2Face() {
    current().alpha = static_cast<std::uint8_t>(255 - scrlTrans->value());
}

// The indices are the element numbers: text 1, shadow 2, border 4.
void frmVid::Enable2Chk() {
    chkVisible[1]->setChecked(m_style.text.visible);
    chkVisible[2]->setChecked(m_style.shadow.visible);
    chkVisible[4]->setChecked(m_style.border.visible);
}

void frmVid::HSL2Scrol() {
    // The model must know the element before it is asked for that element's positions.
    m_adjust->setCurrentElement(m_currentElement);
    const std::array<int, 4> positions = m_adjust->HSL2Scrol();
    // The handlers write the limited values back, as the bars' own changes would.
    for (int i = 0; i < 4; ++i)
        setBar(scrlHue[i], positions[i], [this, i] { scrlHue_Change(i); });
}

// Blocked signals keep scrlHue_Change from running, so the text boxes are filled here. The
// positions come from a model that has already taken them over.
void frmVid::showAdjustSliders(const std::array<int, 4>& positions) {
    for (int i = 0; i < 4; ++i) {
        const QSignalBlocker block(scrlHue[i]);
        scrlHue[i]->setValue(positions[i]);
        txtHue[i]->setText(QString::number(positions[i]));
    }
}

void frmVid::OptClr_Click(int k) {
    // An unknown number is dropped before it can index OptClr. The guard stops the setChecked
    // below from entering this method again through the button's signal.
    if (m_optClrGuard || !m_style.element(k))
        return;
    m_optClrGuard = true;
    OptClr[k]->setChecked(true);
    m_optClrGuard = false;

    m_livePreview = false;
    // Set before the helpers below, because they read and write through current(). With the old
    // number they would refill the controls from the wrong element.
    m_currentElement = k;
    Trans2Scrol();
    Enable2Chk();
    HSL2Scrol();
    m_colourPicker->setCurrentElement(k);
    m_gallery->setCurrentElement(k);
    m_colourPicker->RGB2Text(m_colourPicker->SelectedColor());
    const int mode = current().fillMode;
    // Any other stored mode is skipped, since OptColor_Click uses the number as an index.
    if (mode == FillMode::Colour || mode == FillMode::Texture)
        OptColor_Click(mode);
    // No redraw follows, and the one inside OptColor_Click was held back: choosing an element
    // changes what is edited, not the label.
    m_livePreview = true;
}

void frmVid::OptColor_Click(int i) {
    if (m_optColorGuard)
        return;
    m_optColorGuard = true;
    OptColor[i]->setChecked(true);
    m_optColorGuard = false;

    StyleElement& e = current();
    e.fillMode = i;
    m_settingRotation = true;
    lstRotate->setCurrentRow(m_adjust->rotationListIndex(i == FillMode::Texture));
    m_settingRotation = false;
    framColor[i]->setVisible(true);
    framColor[1 - i]->setVisible(false);
    lblTransObj->setText(GetElementName());
    lblRotateObj->setText(i == FillMode::Texture ? GetElementName() : tr(kRotationNotApplicable));
    LoadTextureData(m_style, m_currentElement, m_host.textureFolders());
    redraw();
}

void frmVid::chkVisible_Click() {
    // All three boxes are read at once, so while Enable2Chk has set only some of them the stale
    // ones must not reach the record.
    if (!m_livePreview)
        return;
    m_style.text.visible = chkVisible[1]->isChecked();
    m_style.shadow.visible = chkVisible[2]->isChecked();
    m_style.border.visible = chkVisible[4]->isChecked();
    redraw();
}

// ---- Bars and boxes ----

void frmVid::scrlTrans_Change() {
    lblTrans->setText(QString::number(TransparencyPercent(scrlTrans->value())));
    Trans2Face();
    redraw();
}

void frmVid::scrlTransAll_Change() {
    lblTransAll->setText(QString::number(TransparencyPercent(scrlTransAll->value())));
    m_style.overallTransparency = static_cast<std::uint8_t>(scrlTransAll->value());
    redraw();
}

void frmVid::scrlBorder_Change() {
    lblBorder->setText(QString::number(-scrlBorder->value()));
    m_style.borderWidth = static_cast<float>(-scrlBorder->value());
    redraw();
}

void frmVid::chkBrdDown_Click() {
    m_style.borderUnderText = chkBrdDown->isChecked();
    redraw();
}

// Presets and callers see the bar's value negated: with the bar at 3 this gives -3, and
// scrlShadowX_Change negates it again to show 3.
int frmVid::ShadowXBarValue() const {
    return -scrlShadowX->value();
}

void frmVid::SetShadowXBarValue(int value) {
    scrlShadowX->setValue(-value);
}

void frmVid::scrlShadowX_Change() {
    txtShadowX->setText(QString::number(-ShadowXBarValue()));
    // The number is read back from the text just written, so the box and the record agree.
    m_style.shadowOffsetX = static_cast<float>(LeadingNumber(txtShadowX->text()));
    redraw();
}

void frmVid::scrlShadowY_Change() {
    txtShadowY->setText(QString::number(scrlShadowY->value()));
    m_style.shadowOffsetY = static_cast<float>(LeadingNumber(txtShadowY->text()));
    redraw();
}

void frmVid::lstFont_Click() {
    const int row = lstFont->currentRow();
    if (row < 0)
        return;
    lblFntNum->setText(FontNumberText(row, lstFont->count()));
    // The row chosen while opening names the family drawn, which for a stand-in is not the
    // stored name; only a family the user picks replaces it.
    if (!m_livePreview)
        return;
    m_style.fontName = lstFont->item(row)->text();
    redraw();
}

void frmVid::chkFontAttr_Click() {
    // As with the visibility boxes, a half-loaded set must not be copied into the record while
    // Open fills it.
    if (!m_livePreview)
        return;
    m_style.fontBold = chkFontAttr[0]->isChecked();
    m_style.fontItalic = chkFontAttr[1]->isChecked();
    m_style.fontUnderline = chkFontAttr[2]->isChecked();
    redraw();
}

void frmVid::scrlFontSize_Change() {
    lblFontSize->setText(QString::number(-scrlFontSize->value()));
    m_style.fontSize = static_cast<float>(-scrlFontSize->value());
    redraw();
}

void frmVid::scrlHue_Change(int i) {
    txtHue[i]->setText(m_adjust->scrlHueChanged(i, scrlHue[i]->value()));
}

void frmVid::chkResetHSV_Click() {
    // All four at once with a single redraw, not one per slider.
    showAdjustSliders(m_adjust->chkResetHSVClicked());
}

void frmVid::lstRotate_Click() {
    if (m_settingRotation)
        return;
    const int row = lstRotate->currentRow();
    const int shown = m_adjust->lstRotateClicked(row, OptColor[FillMode::Texture]->isChecked());
    // The model answers with the row that should be shown. If it is not the clicked one, the list
    // is put back under the guard, so the correction is not taken for a new click.
    if (shown != row) {
        m_settingRotation = true;
        lstRotate->setCurrentRow(shown);
        m_settingRotation = false;
    }
}

// Each click goes to the first preset unless the bar is already there, then to the second. A
// transparency of 50 goes to 0, and the next click gives 77, shown as 30 percent. Negated bars
// take negated presets, so -70 and -130 are font sizes 70 and 130.
void frmVid::valueLabelClicked(QObject* label) {
    if (label == lblTrans)
        scrlTrans->setValue(GetVal(0, scrlTrans->value(), 77));
    else if (label == lblTransAll)
        scrlTransAll->setValue(GetVal(0, scrlTransAll->value(), 77));
    else if (label == lblBorder)
        scrlBorder->setValue(GetVal(-2, scrlBorder->value(), -5));
    else if (label == txtShadowX)
        SetShadowXBarValue(GetVal(-2, ShadowXBarValue(), -4));
    else if (label == txtShadowY)
        scrlShadowY->setValue(GetVal(2, scrlShadowY->value(), 4));
    else if (label == lblFontSize)
        scrlFontSize->setValue(GetVal(-70, scrlFontSize->value(), -130));
}

// ---- Blink, focus, dragging ----

void frmVid::tmr0_Timer() {
    // The counter runs 0..3: inverted solid, merged solid, inverted dotted, merged dotted. The
    // colour mode thus changes on each tick and the line style on every second one.
    m_blinkCounter = (m_blinkCounter + 1) % 4;
    if (!shpBox)
        return;
    const bool invert = m_blinkCounter % 2 == 0;
    const bool dotted = m_blinkCounter >= 2;
    shpBox->setLook(invert ? PaletteMarker::Invert : PaletteMarker::MergeNotPen,
                    dotted ? PaletteMarker::Dotted : PaletteMarker::Solid);
}

void frmVid::DragWindow(const QPoint& globalPos) {
    // The offset from the frame's corner, where a move puts the window.
    m_drag.press(globalPos, globalPos - pos());
}

void frmVid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        DragWindow(event->globalPosition().toPoint());
    else
        m_drag.end();
}

void frmVid::mouseMoveEvent(QMouseEvent* event) {
    m_drag.motion(event->globalPosition().toPoint(), event->buttons().testFlag(Qt::LeftButton));
}

void frmVid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_drag.end();
}

bool frmVid::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter) {
            keyPressEvent(key);
            return true;
        }
        if (IsPresetKey(*key) && !key->modifiers().testFlag(Qt::ControlModifier)) {
            if (watched == scrlTrans || watched == scrlTransAll) {
                auto* bar = static_cast<QScrollBar*>(watched);
                bar->setValue(GetVal(0, bar->value(), 77));
                return true;
            }
            for (int i = 0; i < 4; ++i) {
                if (watched == scrlHue[i]) {
                    scrlHue[i]->setValue(kAdjustSliders[i].neutral);
                    return true;
                }
            }
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched == lblTrans || watched == lblTransAll || watched == lblBorder ||
            watched == txtShadowX || watched == txtShadowY || watched == lblFontSize) {
            if (mouse->button() == Qt::LeftButton)
                valueLabelClicked(watched);
            return true;
        }
        if (watched == lblFntNum && mouse->button() == Qt::LeftButton) {
            DragWindow(mouse->globalPosition().toPoint());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        // The label that starts a move holds the pointer until the release.
        if (watched == lblFntNum) {
            mouseReleaseEvent(static_cast<QMouseEvent*>(event));
            return true;
        }
        break;
    case QEvent::Enter:
    case QEvent::MouseMove:
        if (watched == lblFntNum && event->type() == QEvent::MouseMove)
            mouseMoveEvent(static_cast<QMouseEvent*>(event));
        if (appActive()) {
            if (QWidget* target = m_focusTargets.value(watched))
                target->setFocus(Qt::MouseFocusReason);
        }
        break;
    default: break;
    }
    if (colourEvent(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}
