#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <cstdint>
#include <vector>

// Which square cells of a grid laid over a picture hold a pixel with some alpha. The label's
// window takes the pointer in the cells its glyphs touch: exact enough for a click (a cell is a
// few pixels), and far cheaper to keep up to date than the exact outline, since a clock tick
// only has to notice whether the cells of the changed glyph are still the same ones.

class AlphaCells {
public:
    /// An empty grid of `cell` x `cell` pixel cells over a picture of `size`.
    void reset(QSize size, int cell);
    QSize size() const { return m_size; }
    int cell() const { return m_cell; }

    /// Looks again at every cell that `changed` touches (all of its pixels, also those outside
    /// `changed`) in `picture` (32-bit, premultiplied, of the grid's size). A cell is occupied
    /// when one of its pixels has alpha of at least `minAlpha`. With `growOnly`, cells stay
    /// occupied once they were. Returns whether any cell changed.
    bool update(const QImage& picture, const QRect& changed, int minAlpha = 1,
                bool growOnly = false);

    /// Marks occupied, for good, the cells (a multiple of `finer`'s in size, over the same
    /// picture) that hold an occupied cell of `finer` among those `changed` touches: the same
    /// as a growing update with alpha 1, without looking at the pixels again. Returns whether
    /// any cell changed.
    bool growFrom(const AlphaCells& finer, const QRect& changed);

    bool occupied(int column, int row) const {
        return m_cells[size_t(row) * size_t(m_columns) + size_t(column)] != 0;
    }
    /// The pixels of the occupied cells (whole cells, also at the picture's edge), as few
    /// rectangles as rows of equal cells allow; with `scale` (which must divide the cell size),
    /// in units of `scale` pixels. With `within` (in pixels), only the cells it touches.
    QRegion region(int scale = 1, const QRect& within = QRect()) const;
    /// The pixels of the cells that `rect` touches, within the picture.
    QRect cellsAround(const QRect& rect) const;

private:
    QSize m_size;
    int m_cell = 1;
    int m_columns = 0, m_rows = 0;
    std::vector<std::uint8_t> m_cells;
    std::vector<std::uint8_t> m_scan;      // one row of cells while looking at a changed area
    std::vector<std::uint32_t> m_rowAlpha; // the pixels of a row of cells, put together
};
