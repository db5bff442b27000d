#pragma once

#include <QWidget>

class QLineEdit;

/// The about dialog «Quillon (version 2.04)»; "Ok!" or Esc closes it.
class frmAbout : public QWidget {
    Q_OBJECT
public:
    frmAbout(int versionMajor, int versionMinor, QWidget* parent = nullptr);

    /// The product line shown in `txtVer`.
    QString versionText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_txtVer;
};

/// "Quillon (version " + major + "." + minor with two digits + ")".
QString AboutVersionText(int versionMajor, int versionMinor);
