#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <functional>

struct LabelStyle;

// The colour adjustment and rotation of the texture panel: the four sliders `scrlHue`(0..3) with
// their boxes `txtHue`(0..3), "Сброс по умолчанию" (`chkResetHSV`) and the rotation list
// `lstRotate`. They write `colourAdjust` and `textureRotation` of the current element.
//
// How the form uses it: set up the sliders from kAdjustSliders, the list from kRotationItems;
// on element selection HSL2Scrol() gives the four slider positions; each slider's valueChanged
// calls scrlHueChanged(i, v) and shows the returned text in `txtHue`(i); a preset key on a slider
// (IsPresetKey of editorvalues.h) sets it to its neutral value through the same path;
// chkResetHSVClicked() and lstRotateClicked() follow the handlers of the same name, then the form
// sets its controls from the returned values with their signals blocked. The redraw function is
// called once per change; the form's redraw draws only while livePreview is set.

/// One of the four adjustment sliders.
struct AdjustSlider {
    const char* rowLabel; ///< "H", "S", "V", "" (the brightness row has two squares instead)
    const char* toolTip;
    int minimum;
    int maximum;
    int largeStep;
    int neutral; ///< also the box's first text
};

inline constexpr std::array<AdjustSlider, 4> kAdjustSliders = {{
    {"H", "Оттенок", -180, 180, 10, 0},
    {"S", "Насыщенность", 0, 200, 10, 100},
    {"V", "Величина", 0, 200, 10, 100},
    {"", "", -100, 100, 10, 0},
}};

/// The items of `lstRotate`, by list index (quarter turns).
inline constexpr std::array<const char*, 4> kRotationItems = {"  0°", " 90°", "180°", "270°"};

/// Tooltip of `lstRotate`, `lblAngle` and `lblRotateObj`.
inline constexpr const char* kRotateToolTip =
    QT_TRANSLATE_NOOP("frmVid", "Поворачивает текстуру выбранного элемента на заданный угол");

/// Texts of the panel's captions.
inline constexpr const char* kAngleCaption = QT_TRANSLATE_NOOP("frmVid", "Угол текстуры");
inline constexpr const char* kResetCaption = QT_TRANSLATE_NOOP("frmVid", "Сброс по умолчанию");
inline constexpr const char* kResetToolTip =
    QT_TRANSLATE_NOOP("frmVid", "Устанавливает все неизменённые параметры цвета картинки");

class TextureAdjustModel : public QObject {
    Q_OBJECT
public:
    explicit TextureAdjustModel(LabelStyle& style, QObject* parent = nullptr);

    void setCurrentElement(int kind) { m_element = kind; }
    void setRedraw(std::function<void()> redraw) { m_redraw = std::move(redraw); }

    /// Slider positions for the current element's `colourAdjust`, each limited to its range.
    std::array<int, 4> HSL2Scrol() const;
    /// List index for the current element: its rotation (limited to 0..3) in texture mode, 0 in
    /// colour mode. The stored rotation is not changed.
    int rotationListIndex(bool textureMode) const;

    /// `scrlHue`(i) moved: the element's `colourAdjust`[i] takes the value; returns the box text.
    QString scrlHueChanged(int i, int value);
    /// "Сброс по умолчанию": all four neutral with one redraw; returns the slider positions.
    std::array<int, 4> chkResetHSVClicked();
    /// A click on `lstRotate`: in texture mode the element's rotation takes the index; in colour
    /// mode nothing changes and the list must go back to 0. Returns the index the list shows.
    int lstRotateClicked(int index, bool textureMode);

private:
    LabelStyle& m_style;
    int m_element = 1;
    std::function<void()> m_redraw;
};
