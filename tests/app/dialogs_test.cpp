/*
 * Exercises the about box and the progress window as real widgets: their texts, sizes and
 * positions, and that they delete themselves when finished. Each test that creates a widget calls
 * widgetTestApp first, because Qt needs an application object before any widget. A QPointer holds
 * the window, since it turns null once the window is deleted.
 */
#include "app/frmabout.h"
#include "app/frmprogress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>

#include "tests/support/testapplication.h"

#include <gtest/gtest.h>

TEST(frmAbout, ShowsTheVersionAndEscCloses) {
    widgetTestApp();
    EXPECT_EQ(AboutVersionText(2, 4), QStringLiteral("Quillon (version 2.04)"));
    EXPECT_EQ(AboutVersionText(3, 12), QStringLiteral("Quillon (version 3.12)"));
    QPointer<frmAbout> about = new frmAbout(2, 4);
    EXPECT_EQ(about->versionText(), QStringLiteral("Quillon (version 2.04)"));
    EXPECT_EQ(about->windowTitle(), QStringLiteral("О программе..."));
    about->show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(about, &esc);
    QApplication::processEvents();
    // Deferred deletions are not carried out by processEvents when no event loop is running, so
    // they are delivered explicitly. Without this the pointer would still be set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());
}

TEST(frmAbout, EveryTextAndTheCaptionFit) {
    widgetTestApp();
    QPointer<frmAbout> about = new frmAbout(2, 4);
    about->show();
    // Lets the pending show and layout events run, so that the widths measured below are the final
    // ones.
    QApplication::processEvents();
    const QList<QLineEdit*> boxes = about->findChildren<QLineEdit*>();
    // Guards the loop below, which would pass without checking anything if no boxes were found.
    ASSERT_EQ(boxes.size(), 5);
    for (const QLineEdit* box : boxes) {
        // What the box has for text: its width less the frame and the margins.
        const int room = box->width() -
                         2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) -
                         box->textMargins().left() - box->textMargins().right();
        EXPECT_GE(room, box->fontMetrics().horizontalAdvance(box->text()))
            << box->text().toStdString();
        EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
    }
    for (const QLabel* label : about->findChildren<QLabel*>())
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    EXPECT_GT(about->width(), about->fontMetrics().horizontalAdvance(about->windowTitle()));
    about->close();
}

// The bar grows by 38.85 twips per percent but is at least 75 wide: 1 percent would give 38.85 and
// is raised to 75, 2 percent gives 77.7 and 100 give 3885.
TEST(frmProgress, BarArithmetic) {
    EXPECT_FLOAT_EQ(ProgressBarTwips(0), 75);
    EXPECT_FLOAT_EQ(ProgressBarTwips(1), 75);
    EXPECT_FLOAT_EQ(ProgressBarTwips(2), 77.7f);
    EXPECT_FLOAT_EQ(ProgressBarTwips(100), 3885);
    EXPECT_EQ(ProgressCaption(100), QStringLiteral("100%"));
    EXPECT_EQ(ProgressCaption(33.4f), QStringLiteral("33%"));
}

TEST(frmProgress, InitProgressAndStop) {
    widgetTestApp();
    QPointer<frmProgress> p = new frmProgress;
    p->move(40, 50);
    // With both coordinates omitted the window must stay where move put it.
    p->Init(frmProgress::kOmitted, frmProgress::kOmitted, QStringLiteral("Загрузка..."));
    // Pixel values are derived from the window's own scale, so the test holds on any display. At
    // 15 twips per pixel, for example, 75 becomes 5 pixels and 3885 becomes 259.
    const double tpp = p->twipsPerPixel();
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->pos(), QPoint(40, 50));
    EXPECT_EQ(p->message(), QStringLiteral("Загрузка..."));
    EXPECT_EQ(p->barCaption(), QStringLiteral("0%"));
    EXPECT_EQ(p->barWidthPixels(), qRound(75 / tpp));
    p->Progress(100);
    EXPECT_EQ(p->barWidthPixels(), qRound(3885 / tpp));
    EXPECT_EQ(p->barCaption(), QStringLiteral("100%"));
    // The same window can be set up again. Given coordinates are in twips, so at 15 per pixel it
    // would move to 100, 200.
    p->Init(1500, 3000, QStringLiteral("x"));
    EXPECT_EQ(p->pos(), QPoint(qRound(1500 / tpp), qRound(3000 / tpp)));
    p->ProgressStop();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(p.isNull());
}
