/*
 * Decides which font name to keep when a request may have been drawn with another face.
 * RecordedFontName() weighs the two names and the installed flag, and asks AreMetricCompatible()
 * whether the drawn face keeps the same advance widths, which in turn searches a fixed table of
 * family groups.
 */
#include "render/fontstandins.h"

#include <QStringList>

#include <array>

namespace {

// Each group lays text out with the same advance widths: the Microsoft core font, the
// PostScript font of the same design, and their free clones.
const std::array<QStringList, 14>& metricGroups() {
    // Built on the first call and shared afterwards. No family stands in two groups, so a match
    // never links one group to another.
    static const std::array<QStringList, 14> groups = {{
        {"Arial", "Helvetica", "Liberation Sans", "Arimo", "Albany", "Albany AMT", "Nimbus Sans",
         "Nimbus Sans L", "TeX Gyre Heros"},
        {"Arial Narrow", "Helvetica Narrow", "Liberation Sans Narrow", "Nimbus Sans Narrow",
         "TeX Gyre Heros Cn"},
        {"Times New Roman", "Times", "Liberation Serif", "Tinos", "Thorndale", "Thorndale AMT",
         "Nimbus Roman", "Nimbus Roman No9 L", "TeX Gyre Termes"},
        {"Courier New", "Courier", "Liberation Mono", "Cousine", "Cumberland", "Cumberland AMT",
         "Nimbus Mono", "Nimbus Mono L", "Nimbus Mono PS", "TeX Gyre Cursor"},
        {"Georgia", "Gelasio"},
        {"Cambria", "Caladea"},
        {"Calibri", "Carlito"},
        {"Symbol", "SymbolNeu", "Standard Symbols PS", "Standard Symbols L"},
        {"ITC Avant Garde Gothic", "Avant Garde", "URW Gothic L", "URW Gothic",
         "TeX Gyre Adventor"},
        {"ITC Bookman", "Bookman", "Bookman Old Style", "URW Bookman L", "Bookman URW",
         "URW Bookman", "TeX Gyre Bonum"},
        {"ITC Zapf Chancery", "Zapf Chancery", "URW Chancery L", "Chancery URW", "Z003",
         "TeX Gyre Chorus"},
        {"Palatino", "Palatino Linotype", "URW Palladio L", "Palladio URW", "P052",
         "TeX Gyre Pagella"},
        {"New Century Schoolbook", "Century Schoolbook", "Century Schoolbook L",
         "Century SchoolBook URW", "C059", "TeX Gyre Schola"},
        {"ITC Zapf Dingbats", "Zapf Dingbats", "Dingbats", "D050000L"},
    }};
    return groups;
}

} // namespace

bool AreMetricCompatible(const QString& a, const QString& b) {
    // Equal names match even when no group lists the family.
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    for (const QStringList& group : metricGroups()) {
        if (group.contains(a, Qt::CaseInsensitive) && group.contains(b, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The order of the tests matters. A request for "arial" drawn with "Arial" takes the face's
// spelling; "Arial" drawn with "Liberation Sans" stays "Arial"; "Calibri" drawn with "Arimo"
// becomes "Arimo" unless Calibri is installed. An empty `drawn` says nothing about the face, so
// the request stays.
QString RecordedFontName(const QString& requested, const QString& drawn, bool requestedInstalled) {
    if (drawn.isEmpty())
        return requested;
    // The face's own spelling of the same family, as the system reads the name back.
    if (requested.compare(drawn, Qt::CaseInsensitive) == 0)
        return drawn;
    if (requestedInstalled || AreMetricCompatible(requested, drawn))
        return requested;
    return drawn;
}
