#include "editor/editorwheelfilter.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QScrollArea>
#include <QWheelEvent>
#include <QWidget>

EditorWheelFilter::EditorWheelFilter(QWidget* editor, QObject* parent)
    : QObject(parent), m_editor(editor) {}

EditorWheelFilter::~EditorWheelFilter() {
    remove();
}

void EditorWheelFilter::setControl(WheelControl control, QWidget* widget) {
    m_controls[control] = widget;
}

void EditorWheelFilter::setTarget(WheelTarget target, QAbstractSlider* slider) {
    m_targets[target] = slider;
}

void EditorWheelFilter::install() {
    // A second call would connect applicationStateChanged twice.
    if (m_installed)
        return;
    // Wheel events go to the widget under the pointer and only reach the window if no child
    // takes them, so they are caught before delivery, at the application.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                setApplicationActive(state == Qt::ApplicationActive);
            });
    m_installed = true;
    // A part of a notch left from before must not count towards the first step now.
    m_accumulator.reset();
    setApplicationActive(true);
}

void EditorWheelFilter::remove() {
    if (!m_installed)
        return;
    m_installed = false;
    if (!qApp) // the application went first at the end of the process
        return;
    qApp->removeEventFilter(this);
    disconnect(qApp, &QGuiApplication::applicationStateChanged, this, nullptr);
}

void EditorWheelFilter::setApplicationActive(bool active) {
    if (active == m_applicationActive)
        return;
    m_applicationActive = active;
    emit applicationActiveChanged(active);
}

WheelControls EditorWheelFilter::controls() const {
    WheelControls c;
    // The lambdas capture this, so the returned struct must not outlive the filter.
    c.screenRect = [this](WheelControl control) -> std::optional<QRect> {
        const auto it = m_controls.find(control);
        if (it == m_controls.end() || !it->second)
            return std::nullopt;
        const QWidget* w = it->second;
        return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    };
    c.isVisible = [this](WheelControl control) {
        const auto it = m_controls.find(control);
        return it != m_controls.end() && it->second && it->second->isVisible();
    };
    return c;
}

bool EditorWheelFilter::MouseScroll(int direction, const QPoint& global) {
    const std::optional<WheelStep> step = WheelHitTest(controls(), global, direction);
    if (step)
        apply(*step);
    return step.has_value();
}

void EditorWheelFilter::apply(const WheelStep& step) {
    if (step.target == WheelTarget::hueMarker) {
        if (m_markerStep)
            m_markerStep(step.arrow == kArrowDownRight ? 1 : -1);
        return;
    }
    const auto it = m_targets.find(step.target);
    if (it == m_targets.end() || !it->second)
        return;
    QAbstractSlider* slider = it->second;
    // The down or right arrow raises a normal bar. With inverted appearance the comparison is true
    // != true, so the same arrow lowers the value.
    const bool towardsMaximum = (step.arrow == kArrowDownRight) != slider->invertedAppearance();
    for (int i = 0; i < step.count; ++i)
        slider->triggerAction(towardsMaximum ? QAbstractSlider::SliderSingleStepAdd
                                             : QAbstractSlider::SliderSingleStepSub);
}

bool EditorWheelFilter::isEditorScroller(const QWidget* widget) const {
    for (const QScrollArea* area : m_editor->findChildren<QScrollArea*>())
        if (widget == area || widget == area->viewport())
            return true;
    return false;
}

bool EditorWheelFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !m_editor)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != m_editor && !m_editor->isAncestorOf(widget)))
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Momentum after the fingers left a touchpad is not the user's stepping.
    if (wheel->phase() == Qt::ScrollMomentum)
        return m_lastStep.has_value();
    const int delta = wheel->angleDelta().y();
    const QPoint global = wheel->globalPosition().toPoint();
    const std::optional<WheelStep> step = WheelHitTest(controls(), global, delta < 0 ? -1 : 1);
    if (!step) {
        m_lastStep.reset();
        m_accumulator.reset();
        // Nothing of ours under the pointer: a list scrolls as usual, but the editor's own
        // scrolling (on a short screen) does not move under a wheel meant for no control; a list
        // at its end hands the wheel on to it too. Its scroll bar still scrolls it.
        if (isEditorScroller(widget)) {
            wheel->accept();
            return true;
        }
        return false;
    }
    if (!m_lastStep || m_lastStep->target != step->target)
        m_accumulator.reset();
    m_lastStep = step;
    wheel->accept();
    if (const int notch = m_accumulator.add(delta))
        MouseScroll(notch, global);
    return true;
}
