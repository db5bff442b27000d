/*
 * Records each tray call in public fields that a test can read afterwards.
 */
#pragma once

#include "app/trayicon.h"

#include <QIcon>
#include <QString>
#include <QStringList>

// A notification area that keeps what the program puts into it.
class FakeTray final : public TrayHost {
public:
    bool isAvailable() const override { return true; }
    void install(const QIcon& icon, const QString& tip) override {
        installed = true;
        this->icon = icon;
        this->tip = tip;
    }
    // Icon, tip and messages stay readable after removal.
    void remove() override { installed = false; }
    void setTip(const QString& t) override { tip = t; }
    void setIcon(const QIcon& i) override {
        icon = i;
        ++iconChanges;
    }
    // Title "A" with text "B" is kept as one entry, "A\nB".
    void showMessage(const QString& title, const QString& text) override {
        messages.append(title + u'\n' + text);
    }
    bool installed = false;
    QStringList messages;
    QIcon icon;
    QString tip;
    // Counts setIcon calls, even with an unchanged icon; install doesn't add to it.
    int iconChanges = 0;
};
