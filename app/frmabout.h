#pragma once

#include <QLineEdit>
#include <QWidget>

/// A read-only text box that asks its layout for room for the whole of its text, so that a
/// dialog sizes itself to its texts in whatever font and scale the desktop has.
class TextFitLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // The text cursor's width on either side of the text.
    static constexpr int kCursorRoom = 2;
};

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
