#pragma once

#include "editor/wheelregions.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QAbstractSlider;
class QWidget;

// Catches the mouse wheel for the whole appearance editor window, whatever control has the
// focus, and moves the slider the pointer is over by one step per notch (WheelHitTest). It also
// keeps the application-active flag that the editor's focus-follows-mouse handlers look at.
//
// How the form uses it: create it with the editor window, name every control of WheelControl with
// setControl() and every slider of WheelTarget with setTarget(), give the hue marker's step with
// setMarkerStep() (ColourPickerModel::stepMarker and a refresh), then install() as the last step
// of opening and remove() as the first step of closing. A notch presses the bar's arrow once
// (its own small step, within its range, raising valueChanged); a bar with inverted appearance
// moves the way its arrows point on screen.
class EditorWheelFilter : public QObject {
    Q_OBJECT
public:
    explicit EditorWheelFilter(QWidget* editor, QObject* parent = nullptr);
    ~EditorWheelFilter() override;

    void setControl(WheelControl control, QWidget* widget);
    void setTarget(WheelTarget target, QAbstractSlider* slider);
    void setMarkerStep(std::function<void(int direction)> step) { m_markerStep = std::move(step); }

    /// Starts catching the wheel (and sets the application-active flag).
    void install();
    /// Stops catching it.
    void remove();
    bool installed() const { return m_installed; }

    /// True while the program is the active application.
    bool applicationActive() const { return m_applicationActive; }
    void setApplicationActive(bool active);

    /// One notch at the screen point `global`: +1 away from the user, -1 towards. Returns
    /// whether a region took it.
    bool MouseScroll(int direction, const QPoint& global);

    /// The controls as the hit test sees them (screen rectangles of the named widgets).
    WheelControls controls() const;

signals:
    void applicationActiveChanged(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const WheelStep& step);
    bool isEditorScroller(const QWidget* widget) const;

    QPointer<QWidget> m_editor;
    std::map<WheelControl, QPointer<QWidget>> m_controls;
    std::map<WheelTarget, QPointer<QAbstractSlider>> m_targets;
    std::function<void(int)> m_markerStep;
    WheelAccumulator m_accumulator;
    std::optional<WheelStep> m_lastStep;
    bool m_installed = false;
    bool m_applicationActive = true;
};
