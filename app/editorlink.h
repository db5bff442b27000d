#pragma once

#include "editor/editorhost.h"

#include <QPointer>

class frmMain;
class frmProgress;

// The main window as the appearance editor sees it: the record, the redraw, the client-state
// code, the presentation, the window positions and the loading progress window.
class EditorLink : public EditorHost {
public:
    explicit EditorLink(frmMain& main) : m_main(main) {}
    ~EditorLink() override;

    LabelStyle& labelStyle() override;
    QStringList textureFolders() const override;
    void redrawLabel() override;
    void changeZapros() override;
    void presentAgain() override;
    void setEditorOpen(bool open) override;
    QRect labelGlyphs() const override;
    void showProgress(const QRect& over, const QString& message) override;
    void setProgress(float percent) override;
    void stopProgress() override;

private:
    frmMain& m_main;
    QPointer<frmProgress> m_progress;
};
