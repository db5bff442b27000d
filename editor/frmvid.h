#pragma once

#include "platform/windowdrag.h"
#include "render/labelstyle.h"

#include <QHash>
#include <QPoint>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class ColourPickerModel;
class EditorHost;
class EditorWheelFilter;
class HueStripPad;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QScrollBar;
class Timer;
class TimeSource;
class PaletteMarker;
class TextureAdjustModel;
class TextureGallery;

// The appearance editor: every field of the label's appearance record, changed in place with the
// desktop label redrawn on every step. It is modeless and there is one of it; confirm ("Ввод",
// Enter) stores the record, cancel ("Отмена", Esc, or closing the window) puts back the record
// as it was when the editor opened, texture bytes included.
//
// The controls carry the names the program's documentation uses for them, as object names too
// ("scrlTrans", "OptClr(2)"), so tests and the wheel handling find them by name. Bars store the
// values the documentation gives them (`scrlBorder` runs -25..-1, up is thicker), except
// `scrlShadowX`, whose documented range runs backwards (15 down to -15): it holds the offset
// itself, and ShadowXBarValue() gives the documented value.
class frmVid : public QWidget {
    Q_OBJECT
public:
    frmVid(EditorHost& host, TimeSource& time, QWidget* parent = nullptr);
    ~frmVid() override;

    /// Loading: fills the controls from the record, shows the progress window while the
    /// gallery is built, takes the copy for cancel and shows the window. Run once.
    void Open();

    /// Confirm (true: store and recompute the client-state code) or cancel (false: put back the
    /// record of the opening); the window then closes.
    void UnloadSave(bool IsSave);

    void Trans2Scrol();
    void Trans2Face();
    void Enable2Chk();
    void HSL2Scrol();
    QString GetElementName() const;

    /// Selects element `k` (1 Text, 2 Shadow, 4 Border) and shows its values.
    void OptClr_Click(int k);
    /// Switches the current element to colour (0) or texture (1).
    void OptColor_Click(int i);

    int currentElement() const { return m_currentElement; }
    bool livePreview() const { return m_livePreview; }
    const LabelStyle& savedStyle() const { return m_savedStyle; }
    bool appActive() const;
    /// The documented value of `scrlShadowX` (minus the offset).
    int ShadowXBarValue() const;
    void SetShadowXBarValue(int value);
    /// The palette frame's blink state: counter 0..3.
    int blinkCounter() const { return m_blinkCounter; }
    /// Runs one tick of `tmr(0)`.
    void tmr0_Timer();

    // Part of the window the other parts of the editor and tests reach.
    std::array<QRadioButton*, 5> OptClr{};
    std::array<QCheckBox*, 5> chkVisible{};
    std::array<QRadioButton*, 2> OptColor{};
    QScrollBar* scrlTrans = nullptr;
    QLabel* lblTrans = nullptr;
    QLabel* lblTransObj = nullptr;
    QScrollBar* scrlTransAll = nullptr;
    QLabel* lblTransAll = nullptr;
    QScrollBar* scrlBorder = nullptr;
    QLabel* lblBorder = nullptr;
    QCheckBox* chkBrdDown = nullptr;
    QScrollBar* scrlShadowX = nullptr;
    QLineEdit* txtShadowX = nullptr;
    QScrollBar* scrlShadowY = nullptr;
    QLineEdit* txtShadowY = nullptr;
    std::array<QRadioButton*, 3> optAlign{};
    std::array<QRadioButton*, 3> optAlignLine{};
    QCheckBox* chkLineJoin = nullptr;
    std::array<QPushButton*, 2> chkOkCancel{};
    QGroupBox* framVisible = nullptr;
    QGroupBox* framBorder = nullptr;
    QGroupBox* framShadow = nullptr;
    std::array<QFrame*, 2> framColor{};

    // The font frame.
    QListWidget* lstFont = nullptr;
    QLabel* lblFntNum = nullptr;
    QGroupBox* framFntSize = nullptr;
    QScrollBar* scrlFontSize = nullptr;
    QLabel* lblFontSize = nullptr;
    std::array<QCheckBox*, 3> chkFontAttr{};

    // The texture panel.
    std::array<QFrame*, 2> framTexture{};
    QScrollBar* scrlTexture = nullptr;
    std::array<QScrollBar*, 4> scrlHue{};
    std::array<QLineEdit*, 4> txtHue{};
    QPushButton* chkResetHSV = nullptr;
    QListWidget* lstRotate = nullptr;
    QLabel* lblAngle = nullptr;
    QLabel* lblRotateObj = nullptr;

    std::vector<QLabel*> picTexture; ///< thumbnail i + 1 at index i

    // The colour picker.
    std::array<QFrame*, 81> picColor{};
    PaletteMarker* shpBox = nullptr;
    HueStripPad* picHue = nullptr;
    std::array<QScrollBar*, 3> scrlColor{};
    std::array<QLineEdit*, 3> txtColor{};
    QScrollBar* scrlLuma = nullptr;
    QLineEdit* txtLuma = nullptr;
    QFrame* picClrSet = nullptr;
    QPushButton* chkAddColor = nullptr;

    ColourPickerModel& colourPicker() { return *m_colourPicker; }
    TextureGallery& gallery() { return *m_gallery; }
    EditorWheelFilter& wheelFilter() { return *m_wheel; }

signals:
    /// The window has run its closing steps and is going away.
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Building the window (frmvidlayout.cpp).
    void buildWindow();
    QWidget* buildFontFrame();
    QWidget* buildLookFrame();
    QWidget* buildTransparencyFrame();
    QWidget* buildBorderShadowRow();
    QWidget* buildAlignmentRow();
    QFrame* buildColourFrame();
    QFrame* buildTextureFrame();
    void connectControls();
    void connectColourControls();
    void connectWheel();
    void showPickerControls();
    void showPaletteCell(int index);
    void moveCellMarker(int index);
    void buildGallery();
    bool colourEvent(QObject* watched, QEvent* event);
    void watchChildren();
    int px(double twips) const;
    int wantedHeight() const;

    // Handlers.
    void redraw();
    void chkVisible_Click();
    void scrlTrans_Change();
    void scrlTransAll_Change();
    void scrlBorder_Change();
    void chkBrdDown_Click();
    void scrlShadowX_Change();
    void scrlShadowY_Change();
    void lstFont_Click();
    void chkFontAttr_Click();
    void scrlFontSize_Change();
    void scrlHue_Change(int i);
    void showAdjustSliders(const std::array<int, 4>& positions);
    void chkResetHSV_Click();
    void lstRotate_Click();
    void valueLabelClicked(QObject* label);
    void DragWindow(const QPoint& globalPos);
    void unloadWindow();
    StyleElement& current();

    EditorHost& m_host;
    LabelStyle& m_style;
    std::unique_ptr<Timer> m_tmr0;
    ColourPickerModel* m_colourPicker;
    TextureAdjustModel* m_adjust;
    TextureGallery* m_gallery;
    EditorWheelFilter* m_wheel;
    QScrollArea* m_scroll = nullptr;
    int m_currentElement = 1;
    bool m_livePreview = false;
    LabelStyle m_savedStyle;
    bool m_optClrGuard = false;
    bool m_optColorGuard = false;
    bool m_settingRotation = false;
    bool m_opened = false;
    bool m_unloading = false;
    int m_blinkCounter = 0;
    QHash<QObject*, QWidget*> m_focusTargets;
    // The window moved with the button held on an empty part, by the label's rule.
    WindowDrag m_drag{WindowDrag::hooksFor(*this)};
};
