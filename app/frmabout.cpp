/*
 * Builds a small fixed-size dialog whose texts sit in read-only boxes, so that they can be
 * selected and copied. Each box measures its own text and reports that as its size hint; the
 * layout adds the hints up and the dialog takes the resulting size. The button and the Esc key
 * both end in close(), which also destroys the dialog.
 */
#include "app/frmabout.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>

QString AboutVersionText(int versionMajor, int versionMinor) {
    // The minor number is padded with zeros to two digits: 2 and 4 give 2.04, 2 and 12 give 2.12.
    return QStringLiteral("Quillon (version %1.%2)")
        .arg(versionMajor)
        .arg(versionMinor, 2, 10, QLatin1Char('0'));
}

frmAbout::frmAbout(int versionMajor, int versionMinor, QWidget* parent)
    : QWidget(parent, Qt::Dialog) {
    setWindowTitle(tr("О программе..."));
    // Closing deletes the object, so a caller that keeps a pointer to it must notice the deletion,
    // as a QPointer does.
    setAttribute(Qt::WA_DeleteOnClose);

    auto readOnly = [this](const QString& text) {
        auto* box = new TextFitLineEdit(text, this);
        box->setReadOnly(true);
        return box;
    };
    m_txtVer = readOnly(AboutVersionText(versionMajor, versionMinor));
    m_txtVer->setAlignment(Qt::AlignCenter);
    QFont big = m_txtVer->font();
    big.setBold(true);
    // The bold font is set on the box itself, because its size hint measures the text with the
    // box's own font.
    m_txtVer->setFont(big);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_txtVer);
    layout->addWidget(readOnly(tr("Настольный термометр: температура за окном и часы")));
    auto* addresses = new QFormLayout;
    addresses->addRow(new QLabel(QStringLiteral("www"), this),
                      readOnly(QStringLiteral("https://quillon.example.org")));
    addresses->addRow(new QLabel(QStringLiteral("www"), this),
                      readOnly(QStringLiteral("https://quillon.example.org/templates")));
    addresses->addRow(new QLabel(QStringLiteral("Mail"), this),
                      readOnly(QStringLiteral("quillon@example.org")));
    layout->addLayout(addresses);
    auto* ok = new QPushButton(QStringLiteral("Ok!"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // Ties the dialog to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The caption too: a title bar holds its text and the window manager's buttons.
    const int titleWidth =
        QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle());
    setMinimumWidth(titleWidth + 4 * fontMetrics().height() + 40);
}

QSize TextFitLineEdit::sizeHint() const {
    // A line edit asks for room for about seventeen characters whatever it holds; a box that
    // shows a fixed text asks for that text, in its own font and the style's frame.
    QStyleOptionFrame option;
    // Fills in this box's frame details, from which the style works out the space around the text.
    initStyleOption(&option);
    const QMargins margins = textMargins() + contentsMargins();
    // A text 200 pixels wide with no margins asks for 204, before the style adds its frame.
    const int textWidth = fontMetrics().horizontalAdvance(text()) + 2 * kCursorRoom +
                          margins.left() + margins.right();
    const QSize base = QLineEdit::sizeHint();
    const QSize fitted = style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                   QSize(textWidth, base.height()), this);
    // The usual width is the lower limit, so short texts do not shrink the box; only the width is
    // adapted, the height stays the line edit's own.
    return QSize(std::max(base.width(), fitted.width()), base.height());
}

QSize TextFitLineEdit::minimumSizeHint() const {
    // With the minimum equal to the hint, a layout has no room to squeeze the box and cut its text
    // off.
    return sizeHint();
}

QString frmAbout::versionText() const {
    return m_txtVer->text();
}

void frmAbout::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Other keys keep the default handling, which lets them travel on to a parent widget.
    QWidget::keyPressEvent(event);
}
