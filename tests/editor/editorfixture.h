/*
 * Surrounds one editor window with a texture folder, a settings file and a host that counts calls,
 * so a test can drive the window and read back what it asked of the program. SetUp prepares the
 * folder, the settings path and the label text. A test then changes the host's record or writes
 * textures before open(), because opening already reads them. After a close, settle() runs the
 * deferred delete, which empties the guarded pointer.
 */
#pragma once

#include "core/settings.h"
#include "editor/editorhost.h"
#include "editor/frmvid.h"
#include "render/labelstyle.h"
#include "tests/support/manualtime.h"
#include "tests/support/tempfolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include "tests/support/testapplication.h"

#include <gtest/gtest.h>

// The program around the editor, reduced to counters: the record, redraws, the client-state
// code, the presentation, the flag and the window positions (in the settings file of a fresh
// folder).
class FakeEditorHost final : public EditorHost {
public:
    LabelStyle& labelStyle() override { return style; }
    QStringList textureFolders() const override { return {folder}; }
    void redrawLabel() override { ++redraws; }
    void changeZapros() override { ++zapros; }
    void presentAgain() override { ++presented; }
    void setEditorOpen(bool open) override { editorOpen = open; }
    void showProgress(const QRect&, const QString& message) override {
        progress << message;
        // Overwritten at each message, so it ends up holding the flag as it stood at the last one.
        editorOpenDuringProgress = editorOpen;
    }
    void setProgress(float p) override { progress << QString::number(p); }
    void stopProgress() override { progress << QStringLiteral("stop"); }
    QRect labelGlyphs() const override { return glyphs; }

    LabelStyle style;
    QString folder;
    int redraws = 0, zapros = 0, presented = 0;
    bool editorOpen = false;
    bool editorOpenDuringProgress = false;
    QStringList progress;
    QRect glyphs; // where the label's glyphs are on the desktop
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        widgetTestApp();
        QDir(dir.path()).mkpath(QStringLiteral("Texture"));
        host.folder = dir.path() + QStringLiteral("Texture/");
        SetSettingsFile(dir.file(QStringLiteral("Quillon.ini")));
        host.style.labelText = QStringLiteral("+7°");
    }
    void TearDown() override {
        // The guarded pointer is null once Qt has deleted a closed editor, so no second delete
        // follows.
        if (editor)
            delete editor;
    }
    void writeTexture(const QString& name, const QByteArray& bytes) {
        dir.write(QStringLiteral("Texture/") + name, bytes);
    }
    void open() {
        editor = new frmVid(host, time);
        editor->Open();
    }
    template <typename T>
    T* child(const QString& name) {
        T* w = editor->findChild<T*>(name);
        // A failed expectation does not stop the test, so the caller can still receive null.
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    /// Delivers the deferred delete of a closed editor.
    void settle() {
        // Sent explicitly, since processEvents() alone does not deliver deferred deletes outside a
        // running event loop.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    TempFolder dir;
    ManualTimeSource time;
    FakeEditorHost host;
    QPointer<frmVid> editor;
};
