#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

/// Bar width in twips for `p` percent: 38.85 twips per percent, at least 75.
float ProgressBarTwips(float p);
/// The bar's caption: `p` rounded to a whole number followed by "%".
QString ProgressCaption(float p);

/// The borderless progress window the appearance editor shows while it loads. Geometry is kept
/// in twips as its callers think of it and mapped to pixels through the screen's twips per pixel.
class frmProgress : public QWidget {
    Q_OBJECT
public:
    /// What callers pass for a coordinate they omit.
    static constexpr float kOmitted = 3e38f;

    explicit frmProgress(QWidget* parent = nullptr);

    /// Shows the window at (iL, iT) twips (omitted: where it is) with message `sMsg` and an empty
    /// bar.
    void Init(float iL, float iT, const QString& sMsg);
    /// Sets the bar to `p` percent.
    void Progress(float p);
    /// Hides the window and lets it go.
    void ProgressStop();

    /// Twips per pixel of the screen the window is on.
    double twipsPerPixel() const;
    /// Current bar width in pixels and its caption.
    int barWidthPixels() const;
    QString barCaption() const;
    QString message() const;

private:
    void setBarTwips(float twips);

    QLabel* m_lblMsg;
    QPushButton* m_cmdProgress;
};
