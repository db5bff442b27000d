/*
 * Shows a borderless, always-on-top window with a message and a bar, which is a button resized
 * inside a fixed-width track. Widths are reckoned in twips and become pixels only through the
 * current screen's DPI. Init resets and shows the window, Progress moves bar and caption together,
 * and ProgressStop ends the object's life, so no call may follow it.
 */
#include "app/frmprogress.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr float kTwipsPerPercent = 38.85f;
constexpr float kMinBarTwips = 75;
constexpr float kFullBarTwips = 3885;
} // namespace

// The floor wins below about 1.93 percent: 1 gives 38.85, raised to 75, while 10 gives 388.5.
// There is no upper limit here.
float ProgressBarTwips(float p) {
    return std::max(kMinBarTwips, kTwipsPerPercent * p);
}

QString ProgressCaption(float p) {
    return QString::number(std::lround(p)) + u'%';
}

frmProgress::frmProgress(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    m_lblMsg = new QLabel(tr("Загрузка..."), frame);
    layout->addWidget(m_lblMsg);
    auto* picProgress = new QWidget(frame);
    // The track is as wide as the bar at 100 percent: at 96 DPI a pixel is 15 twips, so 3885
    // becomes 259 pixels.
    picProgress->setFixedWidth(static_cast<int>(std::lround(kFullBarTwips / twipsPerPixel())));
    picProgress->setFixedHeight(24);
    m_cmdProgress = new QPushButton(QStringLiteral("10%"), picProgress);
    m_cmdProgress->setFocusPolicy(Qt::NoFocus);
    m_cmdProgress->setGeometry(0, 0, 1, 24);
    layout->addWidget(picProgress);
    setBarTwips(ProgressBarTwips(10));
}

double frmProgress::twipsPerPixel() const {
    const QScreen* s = screen();
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

void frmProgress::setBarTwips(float twips) {
    const int px = std::max(1, static_cast<int>(std::lround(twips / twipsPerPixel())));
    m_cmdProgress->resize(px, m_cmdProgress->height());
}

void frmProgress::Init(float iL, float iT, const QString& sMsg) {
    m_lblMsg->setText(sMsg);
    const double tpp = twipsPerPixel();
    // Compared with >= because the omitted marker is a huge float, not a real position; each
    // coordinate is tested separately.
    const int left = iL >= kOmitted ? x() : static_cast<int>(std::lround(iL / tpp));
    const int top = iT >= kOmitted ? y() : static_cast<int>(std::lround(iT / tpp));
    setBarTwips(kMinBarTwips);
    m_cmdProgress->setText(QStringLiteral("0%"));
    move(left, top);
    show();
    raise();
    // Paint at once: the caller keeps the event loop busy while it loads.
    QCoreApplication::processEvents();
}

void frmProgress::Progress(float p) {
    setBarTwips(ProgressBarTwips(p));
    m_cmdProgress->setText(ProgressCaption(p));
}

void frmProgress::ProgressStop() {
    hide();
    // With WA_DeleteOnClose set, an accepted close schedules deletion, so callers must drop their
    // pointer.
    close();
}

int frmProgress::barWidthPixels() const {
    return m_cmdProgress->width();
}

QString frmProgress::barCaption() const {
    return m_cmdProgress->text();
}

QString frmProgress::message() const {
    return m_lblMsg->text();
}
