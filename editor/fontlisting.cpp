#include "editor/fontlisting.h"

#include <QFontDatabase>
#include <QListWidget>

#include <algorithm>

namespace {
bool hasBoldItalic(const QString& family) {
    const QStringList styles = QFontDatabase::styles(family);
    return std::any_of(styles.begin(), styles.end(), [&](const QString& style) {
        // Oblique faces count as italic, as the renderer takes them for italic.
        const QFont face = QFontDatabase::font(family, style, 12);
        return face.style() != QFont::StyleNormal && face.weight() >= QFont::Bold;
    });
}
} // namespace

QStringList BoldItalicFamilies() {
    QStringList families;
    for (QString family : QFontDatabase::families()) {
        // Private system faces (".Noto..." and the like) are not meant for users.
        if (family.startsWith(u'.') || QFontDatabase::isPrivateFamily(family))
            continue;
        if (!hasBoldItalic(family))
            continue;
        // A family offered by two foundries is listed once under its plain name ("C059
        // [urw]"), which is what the renderer asks the system for.
        if (const qsizetype foundry = family.indexOf(QStringLiteral(" [")); foundry > 0)
            family.truncate(foundry);
        families << family;
    }
    std::sort(families.begin(), families.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    families.removeDuplicates();
    return families;
}

void FontListing(QListWidget& Lst) {
    Lst.clear();
    Lst.addItems(BoldItalicFamilies());
}

QString FontNumberText(int row, int count) {
    return QString::number(row + 1) + u'/' + QString::number(count);
}
