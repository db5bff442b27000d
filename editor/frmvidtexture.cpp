// The texture gallery of the editor and the catching of the mouse wheel: the thumbnails made from
// the gallery's cells, and every control the wheel regions name handed to the wheel filter.

#include "editor/colourpickermodel.h"
#include "editor/editorhost.h"
#include "editor/editorwheelfilter.h"
#include "editor/frmvid.h"
#include "editor/huestrippad.h"
#include "editor/texturegallery.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>

namespace {
// A thumbnail: the texture scaled down to the box, on white, picked with any button.
class Thumbnail : public QLabel {
public:
    // The callback is kept for the life of the box and run on every press, so what it captures
    // must live as long as the box.
    Thumbnail(QWidget* parent, std::function<void()> pressed)
        : QLabel(parent), m_pressed(std::move(pressed)) {}

protected:
    // QLabel's own handler is not called. Qt delivers no mouse presses to a disabled widget, so a
    // box greyed in buildGallery never runs its callback.
    void mousePressEvent(QMouseEvent*) override { m_pressed(); }

private:
    std::function<void()> m_pressed;
};
} // namespace

// Folders and pixel ratio go to the gallery before Build, which reads both, and the boxes are made
// after it, from the finished cells. Box i must stand for cell i, because the slot and the press
// callback both work by that index; picTexture therefore has to be empty on entry.
void frmVid::buildGallery() {
    // The boxes are made at once; their pictures come as the gallery reads them.
    connect(m_gallery, &TextureGallery::thumbnailReady, this, [this](int i) {
        const QImage& thumbnail = m_gallery->cell(i).thumbnail;
        // A null picture means the pixels did not decode; the box then stays blank.
        if (i < int(picTexture.size()) && !thumbnail.isNull())
            picTexture[i]->setPixmap(QPixmap::fromImage(thumbnail));
    });
    m_gallery->setTextureFolders(m_host.textureFolders());
    m_gallery->setDevicePixelRatio(devicePixelRatioF());
    m_gallery->Build([this](int percent) { m_host.setProgress(static_cast<float>(percent)); });
    // The gallery measures in twips and the widgets in pixels, so positions and sizes are
    // converted here. Boxes are square.
    const int side = TwipsToPixels(m_gallery->geometry().thumbnailSize);
    for (int i = 0; i < m_gallery->count(); ++i) {
        const TextureGallery::Cell& cell = m_gallery->cell(i);
        // The press carries only the index; the gallery decides whether the cell may be picked,
        // and refuses one whose pixels failed to decode after the box was made.
        auto* box = new Thumbnail(framTexture[1], [this, i] { m_gallery->picTexturePressed(i); });
        // Object names count from 1 like the tooltips: cell 0 is picTexture(1).
        box->setObjectName(QStringLiteral("picTexture(%1)").arg(i + 1));
        box->setGeometry(
            QRect(QPoint(TwipsToPixels(cell.topLeft.x()), TwipsToPixels(cell.topLeft.y())),
                  QSize(side, side)));
        box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        box->setAutoFillBackground(true);
        box->setToolTip(cell.toolTip);
        // A name the settings cannot hold is shown greyed, its tooltip saying why.
        box->setEnabled(cell.storable);
        box->setFocusPolicy(Qt::StrongFocus);
        // Without tracking, Qt sends move events only while a button is held, and the form's event
        // filter would miss plain hovering.
        box->setMouseTracking(true);
        box->installEventFilter(this);
        m_focusTargets.insert(box, box);
        picTexture.push_back(box);
        // A child added to a parent that is already visible stays hidden until it is shown.
        box->show();
    }
    const QSize inner = m_gallery->innerSize();
    // With few textures the inner frame still fills the height of framTexture[0].
    framTexture[1]->resize(TwipsToPixels(inner.width()),
                           std::max(TwipsToPixels(inner.height()), framTexture[0]->height()));
    const TextureGalleryScroll bar = m_gallery->scrollBar();
    scrlTexture->setVisible(bar.visible);
    if (bar.visible) {
        // The range counts scroll units, not pixels or twips. It is set before the value, since a
        // scroll bar limits its value to its range.
        scrlTexture->setRange(0, bar.maximum);
        scrlTexture->setPageStep(bar.largeStep);
        scrlTexture->setSingleStep(std::max(1, bar.smallStep));
        scrlTexture->setValue(0);
    }
}

// Controls and targets are registered separately: controls include frames, text boxes and
// pictures, while each target is a scroll bar. All the widgets and m_wheel must exist before this
// runs.
void frmVid::connectWheel() {
    EditorWheelFilter& w = *m_wheel;
    w.setControl(WheelControl::framFntSize, framFntSize);
    w.setControl(WheelControl::framBorder, framBorder);
    w.setControl(WheelControl::scrlShadowX, scrlShadowX);
    w.setControl(WheelControl::scrlShadowY, scrlShadowY);
    w.setControl(WheelControl::txtShadowY, txtShadowY);
    w.setControl(WheelControl::scrlTrans, scrlTrans);
    w.setControl(WheelControl::scrlTransAll, scrlTransAll);
    // Index 1 of framColor is registered as the texture frame and index 0, further down, as the
    // colour frame.
    w.setControl(WheelControl::framColorTexture, framColor[1]);
    w.setControl(WheelControl::framTexture0, framTexture[0]);
    w.setControl(WheelControl::scrlTexture, scrlTexture);
    // The tables pair each enumerator with its array index by hand, so the loop does not rely on
    // the enumerators' numeric order. With i = 2, scrlHue2 and txtHue2 go with scrlHue[2] and
    // txtHue[2].
    const WheelControl hueBars[] = {WheelControl::scrlHue0, WheelControl::scrlHue1,
                                    WheelControl::scrlHue2, WheelControl::scrlHue3};
    const WheelControl hueBoxes[] = {WheelControl::txtHue0, WheelControl::txtHue1,
                                     WheelControl::txtHue2, WheelControl::txtHue3};
    const WheelTarget hueTargets[] = {WheelTarget::scrlHue0, WheelTarget::scrlHue1,
                                      WheelTarget::scrlHue2, WheelTarget::scrlHue3};
    for (int i = 0; i < 4; ++i) {
        w.setControl(hueBars[i], scrlHue[i]);
        w.setControl(hueBoxes[i], txtHue[i]);
        w.setTarget(hueTargets[i], scrlHue[i]);
    }
    w.setControl(WheelControl::framColorColour, framColor[0]);
    const WheelControl colourBars[] = {WheelControl::scrlColor0, WheelControl::scrlColor1,
                                       WheelControl::scrlColor2};
    const WheelControl colourBoxes[] = {WheelControl::txtColor0, WheelControl::txtColor1,
                                        WheelControl::txtColor2};
    const WheelTarget colourTargets[] = {WheelTarget::scrlColor0, WheelTarget::scrlColor1,
                                         WheelTarget::scrlColor2};
    for (int i = 0; i < 3; ++i) {
        w.setControl(colourBars[i], scrlColor[i]);
        w.setControl(colourBoxes[i], txtColor[i]);
        w.setTarget(colourTargets[i], scrlColor[i]);
    }
    w.setControl(WheelControl::scrlLuma, scrlLuma);
    w.setControl(WheelControl::txtLuma, txtLuma);
    w.setControl(WheelControl::picClrSet, picClrSet);
    w.setControl(WheelControl::picHue, picHue);
    // scrlFontSize and scrlBorder are registered as targets only; on the control side their places
    // are taken by the frames framFntSize and framBorder.
    w.setTarget(WheelTarget::scrlFontSize, scrlFontSize);
    w.setTarget(WheelTarget::scrlBorder, scrlBorder);
    w.setTarget(WheelTarget::scrlShadowX, scrlShadowX);
    w.setTarget(WheelTarget::scrlShadowY, scrlShadowY);
    w.setTarget(WheelTarget::scrlTrans, scrlTrans);
    w.setTarget(WheelTarget::scrlTransAll, scrlTransAll);
    w.setTarget(WheelTarget::scrlTexture, scrlTexture);
    w.setTarget(WheelTarget::scrlLuma, scrlLuma);
    // The marker is no scroll bar, so its step is given as a function, with the direction passed
    // on unchanged.
    w.setMarkerStep([this](int direction) { m_colourPicker->stepMarker(direction); });
}
