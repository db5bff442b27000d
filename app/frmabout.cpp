#include "app/frmabout.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString AboutVersionText(int versionMajor, int versionMinor) {
    return QStringLiteral("Quillon (version %1.%2)")
        .arg(versionMajor)
        .arg(versionMinor, 2, 10, QLatin1Char('0'));
}

frmAbout::frmAbout(int versionMajor, int versionMinor, QWidget* parent)
    : QWidget(parent, Qt::Dialog) {
    setWindowTitle(QStringLiteral("О программе..."));
    setAttribute(Qt::WA_DeleteOnClose);

    auto readOnly = [this](const QString& text) {
        auto* box = new QLineEdit(text, this);
        box->setReadOnly(true);
        return box;
    };
    m_txtVer = readOnly(AboutVersionText(versionMajor, versionMinor));
    m_txtVer->setAlignment(Qt::AlignCenter);
    QFont big = m_txtVer->font();
    big.setBold(true);
    m_txtVer->setFont(big);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_txtVer);
    layout->addWidget(
        readOnly(QStringLiteral("Настольный термометр: температура за окном и часы")));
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
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString frmAbout::versionText() const {
    return m_txtVer->text();
}

void frmAbout::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
