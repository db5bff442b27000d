#pragma once

#include "options/optionssession.h"
#include "platform/dialogplacement.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

// The options dialog `frmOptions`: server, version check, autorun, the temperature correction,
// the tray icon and the snapshot settings. A fixed window without title bar, moved by dragging its
// background or any frame, that does not block the label. Correction, tray and snapshot naming
// apply live; "Ввод" (Enter) applies and stores everything, "Отмена" (Esc, or closing the window
// through the window system) undoes the live changes, except at a first start, where it applies
// as "Ввод" does. The work is done by OptionsSession; this class wires the controls to it.
class frmOptions : public QWidget {
    Q_OBJECT
public:
    /// The controls under the names the dialog's handlers know them by.
    struct Controls {
        QGroupBox* fram[12] = {};
        QComboBox* cmbProv = nullptr;
        QLineEdit* txtProvIP = nullptr;  ///< the selected entry's addresses
        QLabel* lblProvIPHint = nullptr; ///< what is wrong with them, in red
        QCheckBox* chkVer = nullptr;
        QCheckBox* chkAutoRun = nullptr;
        QScrollBar* scrlT = nullptr;
        QLabel* lblTCor = nullptr;
        std::array<QAbstractButton*, 4> picTIconColor = {};
        std::array<QRadioButton*, 2> optIconTray = {};
        QCheckBox* chkTransparent = nullptr;
        QCheckBox* chkFontBold = nullptr;
        QCheckBox* chkSaveScrNum = nullptr;
        std::array<QRadioButton*, 4> optScrName = {};
        QLineEdit* txtScrPref = nullptr;
        QLabel* lblScrShName = nullptr;
        QLineEdit* txtScrSaveTime = nullptr;
        std::array<QRadioButton*, 2> optSaveEvent = {};
        QLineEdit* txtScrSortDir = nullptr;
        std::array<QPushButton*, 2> chkOkCancel = {}; ///< 1 "Ввод", 0 "Отмена"

        /// The order Tab walks: through the frames (programme, tray icon, snapshots), then the
        /// buttons.
        std::vector<QWidget*> tabOrder() const;
    };

    /// Opens the dialog on the program's state: runs the opening steps (the periodic snapshots
    /// pause) and places it at "PosOpt", or beside the label when no position is stored. Show it
    /// with show(); it deletes itself when it closes.
    explicit frmOptions(OptionsHost host, QWidget* parent = nullptr);
    ~frmOptions() override;

    const Controls& ui() const { return m_ui; }
    OptionsSession& session() { return m_session; }

    /// "Ввод" (1) or "Отмена" (0), as a press of that button.
    void press(int index);
    /// Closes without the button steps, as when the program ends while the dialog is open.
    void abandon();

signals:
    /// The dialog is closing (after the button steps, or abandoned).
    void closing();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void loadControls();
    void connectControls();
    void placeWindow();
    void scrlTChanged(int value);
    void pickColour(int index);
    void iconTrayClicked();
    void prefixRule();
    void periodChanged();
    void folderEdited();
    void providerChosen(int index);
    void addressesEdited(const QString& text);
    void showAddressHint();
    OptionsChoices choices() const;
    bool dragPress(QMouseEvent* event);
    bool dragMove(QMouseEvent* event);
    void dragRelease();

    OptionsSession m_session;
    Controls m_ui;
    bool m_bLoading = false;
    bool m_loadingControls = false;
    bool m_inPrefixRule = false;
    bool m_closing = false;
    // Each entry's addresses as typed; the line shows the selected entry's.
    QStringList m_typedAddresses;
    int m_addressEntry = 0;
    // Dragging starts on the first motion with the button still held, so that a click that
    // presses and releases at once never leaves the window following the pointer.
    bool m_pressed = false;
    bool m_moving = false;
    QPoint m_pressOffset;
};
