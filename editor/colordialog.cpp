#include "editor/colordialog.h"

#include <QColorDialog>
#include <QFile>
#include <QSettings>
#include <QVariant>

#include <array>
#include <optional>

namespace {

constexpr int kCustomCount = 16;

ColorDialogRunner& runner() {
    static ColorDialogRunner r;
    return r;
}

std::array<int, kCustomCount>& customColours() {
    static std::array<int, kCustomCount> colours{}; // black the first time
    return colours;
}

QColor toQColor(int colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

int fromQColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

QString customKey(int i) {
    return QStringLiteral("Qt/customColors/") + QString::number(i);
}

// Qt's dialog writes its custom colours to the user's "QtProject" settings when it is destroyed
// after they were set, which would both leak this program's colours into every other Qt program
// and hand theirs to us on the next start. The previous contents are taken before the dialog
// runs and put back after it is gone; a file that did not exist is removed again.
class QtProjectColoursGuard {
public:
    QtProjectColoursGuard() {
        const QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
        m_fileName = settings.fileName();
        m_fileExisted = QFile::exists(m_fileName);
        for (int i = 0; i < kCustomCount; ++i) {
            const QVariant v = settings.value(customKey(i));
            if (v.isValid())
                m_previous[i] = v;
        }
    }
    ~QtProjectColoursGuard() {
        {
            QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
            bool changed = false;
            for (int i = 0; i < kCustomCount; ++i) {
                const QVariant now = settings.value(customKey(i));
                if (m_previous[i]) {
                    if (now != *m_previous[i]) {
                        settings.setValue(customKey(i), *m_previous[i]);
                        changed = true;
                    }
                } else if (now.isValid()) {
                    settings.remove(customKey(i));
                    changed = true;
                }
            }
            if (!changed)
                return;
            settings.sync();
            if (!m_fileExisted && !settings.allKeys().isEmpty())
                return;
        }
        if (!m_fileExisted)
            QFile::remove(m_fileName);
    }

private:
    QString m_fileName;
    bool m_fileExisted = false;
    std::array<std::optional<QVariant>, kCustomCount> m_previous;
};

} // namespace

void SetColorDialogRunner(ColorDialogRunner r) {
    runner() = std::move(r);
}

int CustomDialogColour(int index) {
    return index >= 0 && index < kCustomCount ? customColours()[index] : 0;
}

int ShowColorDialog(int colour, QWidget* owner) {
    QtProjectColoursGuard guard;
    auto& custom = customColours();
    for (int i = 0; i < kCustomCount; ++i)
        QColorDialog::setCustomColor(i, toQColor(custom[i]));

    bool accepted = false;
    int chosen = colour;
    {
        QColorDialog dialog(owner);
        // A desktop's own colour chooser has no custom colours of ours and may outlive the call.
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        dialog.setCurrentColor(toQColor(colour));
        dialog.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
        accepted = runner() ? runner()(dialog) : dialog.exec() == QDialog::Accepted;
        if (accepted)
            chosen = fromQColor(dialog.selectedColor().isValid() ? dialog.selectedColor()
                                                                 : dialog.currentColor());
    }
    for (int i = 0; i < kCustomCount; ++i)
        custom[i] = fromQColor(QColor::fromRgba(QColorDialog::customColor(i).rgba()));
    return accepted ? chosen : colour;
}
