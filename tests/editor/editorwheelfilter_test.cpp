/*
 * Checks that wheel events over registered controls of one window become single steps of a target
 * bar or of the hue marker. The fixture builds a small window, registers its regions and their
 * bars with the filter, shows the window and then installs the filter. Tests send events through
 * wheel() and read the bar values or the recorded marker steps. Away from the controls, a list
 * still scrolls under the wheel, but a scroll area around the controls must stay still.
 */
#include "editor/editorwheelfilter.h"

#include "tests/support/testapplication.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// A small editor window: the font-size frame with its bar and a caption, the transparency bar,
// a list that is no region, the colour panel with the hue pad.
class EditorWheelFilterTest : public ::testing::Test {
protected:
    EditorWheelFilterTest() {
        window.setGeometry(100, 100, 400, 300);
        fntFrame = new QGroupBox(QStringLiteral("Стиль"), &window);
        fntFrame->setGeometry(10, 10, 120, 80);
        scrlFontSize = new QScrollBar(Qt::Vertical, fntFrame);
        scrlFontSize->setGeometry(100, 15, 15, 60);
        // The bar holds minus the font size, so moving it up makes the text larger: from -150 to
        // -151 is from 150 to 151.
        scrlFontSize->setRange(-999, -8);
        scrlFontSize->setValue(-150);
        caption = new QLabel(QStringLiteral("150"), fntFrame);
        caption->setGeometry(10, 20, 50, 20);
        scrlTrans = new QScrollBar(Qt::Horizontal, &window);
        scrlTrans->setGeometry(150, 10, 200, 16);
        scrlTrans->setRange(0, 210);
        scrlTrans->setPageStep(10);
        scrlShadowX = new QScrollBar(Qt::Horizontal, &window);
        scrlShadowX->setGeometry(150, 40, 200, 16);
        scrlShadowX->setRange(-15, 15);
        scrlShadowX->setInvertedAppearance(true); // minimum 15 on the left
        list = new QListWidget(&window);
        list->setGeometry(10, 120, 120, 60);
        for (int i = 0; i < 50; ++i)
            list->addItem(QString::number(i));
        colourPanel = new QWidget(&window);
        colourPanel->setGeometry(150, 100, 240, 190);
        picHue = new QLabel(colourPanel);
        picHue->setGeometry(10, 10, 168, 19);

        filter.setControl(WheelControl::framFntSize, fntFrame);
        filter.setControl(WheelControl::scrlTrans, scrlTrans);
        filter.setControl(WheelControl::scrlShadowX, scrlShadowX);
        filter.setControl(WheelControl::framColorColour, colourPanel);
        // The pad is a child of the colour panel and is registered besides it, so hiding the panel
        // hides the pad too.
        filter.setControl(WheelControl::picHue, picHue);
        filter.setTarget(WheelTarget::scrlFontSize, scrlFontSize);
        filter.setTarget(WheelTarget::scrlTrans, scrlTrans);
        filter.setTarget(WheelTarget::scrlShadowX, scrlShadowX);
        // The marker has no scroll bar, so its steps come through this callback as +1 or -1.
        filter.setMarkerStep([this](int d) { markerSteps.push_back(d); });
        window.show();
        filter.install();
    }

    // Sends a wheel event to the widget under `local` of `target`, as the window system would.
    bool wheel(QWidget* target, QPoint local, int delta,
               Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        QWheelEvent e(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, phase, false);
        // sendEvent() returns after the event has been handled, so callers can read the bar values
        // at once.
        QApplication::sendEvent(target, &e);
        return e.isAccepted();
    }

    // Members are initialised in the order of declaration, so this has to stay above window: a
    // QWidget needs an existing application.
    QApplication& app = widgetTestApp(); // before any widget
    QWidget window;
    QGroupBox* fntFrame;
    QScrollBar* scrlFontSize;
    QLabel* caption;
    QScrollBar* scrlTrans;
    QScrollBar* scrlShadowX;
    QListWidget* list;
    QWidget* colourPanel;
    QLabel* picHue;
    EditorWheelFilter filter{&window};
    std::vector<int> markerSteps;
};

TEST_F(EditorWheelFilterTest, NotchAnywhereInTheFrameStepsItsBarOnce) {
    wheel(caption, {5, 5}, 120); // away from the user: the vertical bar one line up
    EXPECT_EQ(scrlFontSize->value(), -151);
    wheel(scrlFontSize, {5, 5}, -120);
    // Two notches down take -151 to -149. The first is over the bar itself, which must not add a
    // step of its own to the filter's.
    wheel(fntFrame, {2, 2}, -120);
    EXPECT_EQ(scrlFontSize->value(), -149);
}

TEST_F(EditorWheelFilterTest, BigDeltasGiveOneStepAndSmallOnesAddUp) {
    // Eight notches in one event still give one step, from 0 to 1, and the rest is not carried
    // over. Seven deltas of 15 make 105 and do nothing; the eighth reaches 120 and steps to 2.
    wheel(scrlTrans, {50, 8}, 960);
    EXPECT_EQ(scrlTrans->value(), 1);
    for (int i = 0; i < 7; ++i)
        wheel(scrlTrans, {50, 8}, 15);
    EXPECT_EQ(scrlTrans->value(), 1);
    wheel(scrlTrans, {50, 8}, 15);
    EXPECT_EQ(scrlTrans->value(), 2);
    // Momentum events, sent after the fingers have left the touchpad, must not step the bar.
    wheel(scrlTrans, {50, 8}, 500, Qt::ScrollMomentum);
    EXPECT_EQ(scrlTrans->value(), 2);
    wheel(scrlTrans, {50, 8}, -120);
    wheel(scrlTrans, {50, 8}, -120);
    wheel(scrlTrans, {50, 8}, -120); // stops at the minimum
    EXPECT_EQ(scrlTrans->value(), 0);
}

TEST_F(EditorWheelFilterTest, InvertedBarMovesTheWayItsArrowsPoint) {
    scrlShadowX->setValue(0);
    // The same notch raises scrlTrans but lowers this bar, because its appearance is inverted.
    wheel(scrlShadowX, {100, 8}, 120); // away: the thumb one step right, towards -15
    EXPECT_EQ(scrlShadowX->value(), -1);
}

TEST_F(EditorWheelFilterTest, HuePadStepsTheMarker) {
    wheel(picHue, {100, 10}, 120);
    wheel(picHue, {0, 0}, -120);
    EXPECT_EQ(markerSteps, (std::vector<int>{1, -1}));
    colourPanel->hide();
    // The pad starts at (160, 110) in the window, so this point lies inside it. The event goes to
    // the window, as the hidden pad can't receive it.
    wheel(&window, {170, 115}, 120); // where the pad is, now hidden with its panel
    EXPECT_EQ(markerSteps.size(), 2u);
}

TEST_F(EditorWheelFilterTest, ElsewhereTheWheelKeepsItsUsualEffect) {
    list->scrollToTop();
    const int before = list->verticalScrollBar()->value();
    // The viewport, not the list itself, lies under the pointer in an item view.
    wheel(list->viewport(), {20, 20}, -120);
    EXPECT_GT(list->verticalScrollBar()->value(), before);
    EXPECT_EQ(scrlTrans->value(), 0);
}

TEST_F(EditorWheelFilterTest, TheEditorsOwnScrollingDoesNotMoveUnderAWheelForNoControl) {
    // The editor's controls in a scroll area, as on a screen too short for them.
    auto* area = new QScrollArea(&window);
    area->setGeometry(150, 200, 240, 90);
    auto* content = new QWidget;
    content->resize(220, 600);
    auto* title = new QLabel(QStringLiteral("Элемент"), content);
    title->setGeometry(5, 5, 100, 20);
    auto* inner = new QListWidget(content);
    inner->setGeometry(5, 40, 120, 40);
    for (int i = 0; i < 3; ++i)
        inner->addItem(QString::number(i));
    area->setWidget(content);
    // A child added to a window already shown stays hidden until it is shown itself.
    area->show();
    QScrollBar* bar = area->verticalScrollBar();
    // Without room to scroll, the checks for 0 below would pass whatever the filter did.
    ASSERT_GT(bar->maximum(), 0);
    struct Case {
        QWidget* under;
        QPoint at;
    };
    // A caption, the area's own background, and a list already at its end.
    const Case cases[] = {
        {title, {5, 5}}, {area->viewport(), {200, 60}}, {inner->viewport(), {5, 5}}};
    // An unaccepted wheel event goes on to the parent widget, so without the filter these could
    // reach the scroll area and move it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.under->metaObject()->className());
        wheel(c.under, c.at, -120);
        EXPECT_EQ(bar->value(), 0);
    }
    // Its scroll bar, pointed at, still scrolls it.
    wheel(bar, {5, 40}, -120);
    EXPECT_GT(bar->value(), 0);
}

TEST_F(EditorWheelFilterTest, RemovedFilterLeavesTheWheelAlone) {
    filter.remove();
    wheel(caption, {5, 5}, 120);
    EXPECT_EQ(scrlFontSize->value(), -150);
    // Installing again after a removal must give one step per notch, not two.
    filter.install();
    wheel(caption, {5, 5}, 120);
    EXPECT_EQ(scrlFontSize->value(), -151);
}

TEST_F(EditorWheelFilterTest, OtherWindowsAreNotTouched) {
    QWidget other;
    other.setGeometry(100, 100, 400, 300); // same screen place as the editor
    auto* bar = new QScrollBar(Qt::Horizontal, &other);
    bar->setGeometry(150, 10, 200, 16);
    bar->setRange(0, 210);
    other.show();
    wheel(bar, {50, 8}, 120);
    // The other bar covers the same screen place as scrlTrans, so the filter must go by the window
    // that gets the event and not by position alone.
    EXPECT_EQ(scrlTrans->value(), 0);
}

TEST_F(EditorWheelFilterTest, ApplicationActiveFlagFollowsTheApplication) {
    std::vector<bool> seen;
    QObject::connect(&filter, &EditorWheelFilter::applicationActiveChanged,
                     [&](bool a) { seen.push_back(a); });
    EXPECT_TRUE(filter.applicationActive());
    // The application's signal is emitted by hand, so the test needs no real switch to another
    // program.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(filter.applicationActive());
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(filter.applicationActive());
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    filter.remove();
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    filter.install(); // each opening starts active
    EXPECT_TRUE(filter.applicationActive());
}

} // namespace
