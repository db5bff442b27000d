/*
 * Passes the editor's requests on to the main window and owns the lifetime of one progress window,
 * which is created on demand and stopped at the latest when the link is destroyed.
 */
#include "app/editorlink.h"

#include "app/frmmain.h"
#include "app/frmprogress.h"
#include "app/presentation.h"

EditorLink::~EditorLink() {
    stopProgress();
}

LabelStyle& EditorLink::labelStyle() {
    return m_main.labelStyle();
}

QStringList EditorLink::textureFolders() const {
    return m_main.state().folders.textureFolders;
}

void EditorLink::redrawLabel() {
    m_main.RedrawLabel(false);
}

void EditorLink::changeZapros() {
    m_main.ChangeZapros();
}

void EditorLink::presentAgain() {
    m_main.state().clockDrawn = false;
    m_main.presentation().SetProgMode();
}

void EditorLink::setEditorOpen(bool open) {
    m_main.setEditorOpen(open);
}

QRect EditorLink::labelGlyphs() const {
    return m_main.dialogClearance();
}

void EditorLink::showProgress(const QRect& over, const QString& message) {
    // Stopping an earlier window first keeps its pointer from being overwritten while it is still
    // open.
    stopProgress();
    m_progress = new frmProgress;
    // Sized before it is measured, since the centring below uses its width and height.
    m_progress->adjustSize();
    const double tpp = m_progress->twipsPerPixel();
    // A 200 pixel window over an area at x 100, 400 wide, gets left 200, or 3000 at 15 twips per
    // pixel.
    const double left = over.x() + (over.width() - m_progress->width()) / 2.0;
    const double top = over.y() + (over.height() - m_progress->height()) / 2.0;
    m_progress->Init(static_cast<float>(left * tpp), static_cast<float>(top * tpp), message);
}

void EditorLink::setProgress(float percent) {
    if (m_progress)
        m_progress->Progress(percent);
}

void EditorLink::stopProgress() {
    if (m_progress)
        m_progress->ProgressStop();
    // Forgotten here, so later setProgress calls do nothing.
    m_progress = nullptr;
}
