#pragma once

#include <QString>

#include <array>

// The 81 colour cells of the editor's colour picker (`picColor`(0..80)): their default colours,
// their places in the 9 x 9 grid, and the user's refilled set kept in the setting "Colors".
//
// The form lays out `picColor`(PaletteCellAt(row, column)) for every row and column, loads the set
// with UserColorLoad() when it opens, paints each cell with cell(i), and calls UserColorSave()
// whenever it closes, whether the appearance is kept or dropped.

inline constexpr int kPaletteCells = 81;
inline constexpr int kPaletteRows = 9;
inline constexpr int kPaletteColumns = 9;

/// Colours (0x00BBGGRR) of the cells when nothing is stored, by cell index.
extern const std::array<int, kPaletteCells> kDefaultPalette;

/// Cell index shown at a row and column of the grid (both 0..8, row 0 at the top).
int PaletteCellAt(int row, int column);
/// Row and column of a cell index.
int PaletteRowOf(int cell);
int PaletteColumnOf(int cell);

/// The stored form: every colour as upper-case hexadecimal without leading zeros, joined by "|".
QString PaletteText(const std::array<int, kPaletteCells>& colours);

class ColourPalette {
public:
    ColourPalette() : m_cells(kDefaultPalette) {}

    int cell(int index) const { return m_cells.at(index); }
    void setCell(int index, int colour) { m_cells.at(index) = colour & 0xFFFFFF; }
    /// Gives a cell back its default colour (a click with Shift, Ctrl or Alt).
    void restoreDefault(int index) { m_cells.at(index) = kDefaultPalette.at(index); }
    const std::array<int, kPaletteCells>& cells() const { return m_cells; }

    /// Takes the cells from a stored text: part i sets cell i; cells without a part, or whose part
    /// is not a hexadecimal colour, get their default colour; parts beyond 81 are ignored.
    void setFromText(const QString& text);
    QString text() const { return PaletteText(m_cells); }

    /// Reads "Colors" of section "General" (the default palette when it is missing).
    void UserColorLoad();
    /// Writes "Colors".
    void UserColorSave() const;

private:
    std::array<int, kPaletteCells> m_cells;
};
