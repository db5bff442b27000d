/*
 * Maps grid positions to colour cells and converts the user's set to and from its stored text.
 * Cells are identified by index in the palette and in the text; the grid arrangement affects only
 * where a cell is shown. Loading passes the default palette's text as the fallback and parses
 * whatever comes back, so stored and default sets take the same path. Edits stay in memory until
 * UserColorSave.
 */
#include "editor/colourpalette.h"

#include "core/generalsettings.h"

#include <QStringList>

namespace {

// Holds each index 0..80 exactly once, which the reverse lookups rely on. Row 1, column 0 shows
// cell 23, so PaletteRowOf(23) is 1 and PaletteColumnOf(23) is 0.
constexpr std::array<std::array<int, kPaletteColumns>, kPaletteRows> kArrangement = {{
    {0, 1, 6, 19, 7, 25, 2, 77, 33},
    {23, 8, 21, 3, 4, 5, 27, 42, 34},
    {22, 20, 15, 12, 24, 14, 11, 75, 35},
    {9, 10, 17, 13, 16, 26, 18, 41, 39},
    {28, 49, 69, 74, 54, 59, 64, 66, 79},
    {30, 51, 71, 76, 56, 46, 62, 61, 63},
    {32, 53, 73, 57, 44, 78, 58, 47, 68},
    {29, 50, 70, 48, 36, 40, 55, 60, 37},
    {31, 65, 45, 38, 67, 52, 72, 43, 80},
}};

// The part of a stored text as a colour, or -1. Written by this program only, so anything that is
// not one to six hexadecimal digits is taken as damage and leaves the cell's default.
int partColour(const QString& part) {
    // The limit of six digits keeps the result within 0xFFFFFF, far from overflowing an int.
    if (part.isEmpty() || part.size() > 6)
        return -1;
    bool ok = false;
    const int v = part.toInt(&ok, 16);
    // toInt accepts a sign, so without these tests "+FF" would pass as 255.
    return ok && !part.startsWith(u'+') && !part.startsWith(u'-') ? v : -1;
}

} // namespace

// Ordered by cell index, not by grid position: part i of a stored text replaces entry i.
const std::array<int, kPaletteCells> kDefaultPalette = {
    0xFFFFFF, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0xFFFF80, 0x4080FF,
    0x000000, 0x000080, 0x008080, 0x008000, 0x808000, 0x800000, 0x800080, 0xFF8000, 0x004080,
    0x404000, 0x80FF00, 0x0000C0, 0xFF40CC, 0x808080, 0xC0C0C0, 0xFFCC40, 0xFFC0C0, 0x400000,
    0x00C0C0, 0x064897, 0x675820, 0x232463, 0x28614F, 0x51313F, 0x614024, 0x926036, 0xBD814F,
    0xD7B395, 0xE4CCB8, 0x627E4F, 0xB97455, 0xE2B38D, 0xD48D54, 0x7D491F, 0x3EB8B4, 0xE26CB4,
    0x4E7B55, 0x93AAD6, 0xFFAEAF, 0xA2B445, 0x096CE3, 0x9B8531, 0x343795, 0x3C9276, 0x7A495F,
    0x8FC0FA, 0xDCCD92, 0x9496D9, 0xC36D8A, 0xC7A2B2, 0xB5D5FB, 0xE8DDB7, 0xB7B9E5, 0x9695C6,
    0xD9C1CC, 0xDAEAFD, 0x006D68, 0xDBDCF2, 0x50967B, 0xECE0E5, 0x4696F7, 0xC6AC4B, 0x4D50C0,
    0x59BB9B, 0xA26480, 0x00C0FF, 0xF0B000, 0x6966D1, 0x50B000, 0xD092C4, 0xC3D9DD, 0x8CCDCA,
};

int PaletteCellAt(int row, int column) {
    // A position outside the grid throws std::out_of_range, whereas the reverse lookups return -1
    // for an unknown cell.
    return kArrangement.at(row).at(column);
}

int PaletteRowOf(int cell) {
    for (int r = 0; r < kPaletteRows; ++r)
        for (int c = 0; c < kPaletteColumns; ++c)
            if (kArrangement[r][c] == cell)
                return r;
    return -1;
}

int PaletteColumnOf(int cell) {
    for (int r = 0; r < kPaletteRows; ++r)
        for (int c = 0; c < kPaletteColumns; ++c)
            if (kArrangement[r][c] == cell)
                return c;
    return -1;
}

QString PaletteText(const std::array<int, kPaletteCells>& colours) {
    QStringList parts;
    parts.reserve(kPaletteCells);
    for (int c : colours)
        parts << QString::number(c, 16).toUpper();
    return parts.join(u'|');
}

void ColourPalette::setFromText(const QString& text) {
    // Starting from the defaults lets unusable parts simply be skipped: "FF||zz" sets cell 0 to
    // 0xFF and leaves the other 80 cells at their defaults.
    m_cells = kDefaultPalette;
    const QStringList parts = text.split(u'|');
    for (int i = 0; i < kPaletteCells && i < parts.size(); ++i) {
        const int c = partColour(parts[i].trimmed());
        if (c >= 0)
            m_cells[i] = c;
    }
}

void ColourPalette::UserColorLoad() {
    setFromText(ReadColorsSetting(PaletteText(kDefaultPalette)));
}

void ColourPalette::UserColorSave() const {
    WriteColorsSetting(text());
}
