#include "app/messageboxes.h"

#include "platform/messagebox.h"

#include <QMessageBox>

void InstallWidgetMessageBoxes() {
    SetMessageBoxPresenter([](const MessageBoxRequest& r) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (r.icon) {
        case MessageIcon::Error: icon = QMessageBox::Critical; break;
        case MessageIcon::Exclamation: icon = QMessageBox::Warning; break;
        case MessageIcon::Information: icon = QMessageBox::Information; break;
        case MessageIcon::None: break;
        }
        QMessageBox box(icon, r.title, r.text, QMessageBox::Ok);
        // The label may be kept above everything; the message must not hide behind it.
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        box.exec();
    });
}
