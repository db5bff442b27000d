/*
 * Keeps one byte per square cell of a grid over a picture, 1 where the cell counts as occupied,
 * and turns those bytes into rectangles. The grid is empty until reset sizes it; after that update
 * refreshes the cells under a changed area from pixels, growFrom does so from a finer grid, and
 * region reads the result. Pixel rectangles are clipped and widened to whole cells by cellsAround
 * before they become cell indices. The scan buffers are members so that update can reuse their
 * memory, which means two updates of one grid must not overlap.
 */
#include "app/alphacells.h"

#include <algorithm>
#include <cstring>

void AlphaCells::reset(QSize size, int cell) {
    // A default QSize is -1 x -1; taken as 0 x 0 it gives a grid without cells instead of negative
    // counts.
    m_size = size.isValid() ? size : QSize(0, 0);
    // At least 1, because every conversion from pixels to cells divides by it.
    m_cell = std::max(cell, 1);
    // Rounded up, so that a cell cut by the edge still counts: width 10 with cell 4 gives (10 + 3)
    // / 4 = 3 columns.
    m_columns = (m_size.width() + m_cell - 1) / m_cell;
    m_rows = (m_size.height() + m_cell - 1) / m_cell;
    m_cells.assign(size_t(m_columns) * size_t(m_rows), 0);
}

QRect AlphaCells::cellsAround(const QRect& rect) const {
    // Clipping first leaves no negative coordinates, so the divisions below round down and the
    // indices made from the result stay inside the grid.
    const QRect r = rect.intersected(QRect(QPoint(), m_size));
    if (r.isEmpty())
        return {};
    const int left = r.left() / m_cell * m_cell, top = r.top() / m_cell * m_cell;
    // QRect::right() is the last pixel inside. With cell 4 and width 10, pixels 5 to 8 start at 4
    // and end before (8 / 4 + 1) * 4 = 12, cut to 10: a width of 6.
    const int right = std::min((r.right() / m_cell + 1) * m_cell, m_size.width());
    const int bottom = std::min((r.bottom() / m_cell + 1) * m_cell, m_size.height());
    return QRect(left, top, right - left, bottom - top);
}

bool AlphaCells::update(const QImage& picture, const QRect& changed, int minAlpha, bool growOnly) {
    const QRect area = cellsAround(changed);
    if (area.isEmpty() || picture.size() != m_size || picture.depth() != 32)
        return false;
    // Alpha is the top byte of a pixel, so the threshold is moved there and compared without
    // shifting each pixel. A minAlpha of 0 would make every cell occupied, hence the lower bound
    // of 1.
    const std::uint32_t threshold = std::uint32_t(std::clamp(minAlpha, 1, 255)) << 24;
    const int firstColumn = area.left() / m_cell, lastColumn = area.right() / m_cell;
    const int columns = lastColumn - firstColumn + 1;
    const int width = area.width();
    m_scan.resize(size_t(columns));
    m_rowAlpha.resize(size_t(width));
    const uchar* bits = picture.constBits();
    const qsizetype stride = picture.bytesPerLine();
    // ORing answers only whether alpha is zero. Against a threshold of 0xA0, pixels of 0x40 and
    // 0x80 would OR to 0xC0 and pass, though neither reaches it.
    const bool anyAlpha = threshold == 1u << 24;
    bool any = false;
    for (int row = area.top() / m_cell; row <= area.bottom() / m_cell; ++row) {
        std::uint8_t* cells = m_cells.data() + size_t(row) * size_t(m_columns) + firstColumn;
        // The cell row's lines are put together pixel by pixel first, in plain loops over whole
        // lines that the compiler makes wide: some alpha at all shows in the bits of all pixels
        // ORed, a higher threshold needs the largest alpha. Then each cell is one short look.
        std::uint32_t* most = m_rowAlpha.data();
        // The buffer still holds the previous cell row, whose alpha would otherwise leak into this
        // one.
        std::fill_n(most, width, 0u);
        const int top = row * m_cell, bottom = std::min(top + m_cell, m_size.height());
        for (int y = top; y < bottom; ++y) {
            const auto* line =
                reinterpret_cast<const std::uint32_t*>(bits + y * stride) + area.left();
            if (anyAlpha) {
                for (int x = 0; x < width; ++x)
                    most[x] |= line[x];
            } else {
                for (int x = 0; x < width; ++x)
                    most[x] = std::max(most[x], line[x] & 0xff000000u);
            }
        }
        for (int c = 0; c < columns; ++c) {
            // The area starts on a cell border, so multiples of m_cell from its left edge are cell
            // borders too; only the last cell can be cut short by the picture's edge.
            const int x0 = c * m_cell, x1 = std::min(x0 + m_cell, width);
            std::uint32_t cell = 0;
            if (anyAlpha) {
                // Some alpha in one of the cell's pixels is some alpha in their bits ORed.
                for (int x = x0; x < x1; ++x)
                    cell |= most[x];
                cell &= 0xff000000u;
            } else {
                for (int x = x0; x < x1; ++x)
                    cell = std::max(cell, most[x] & 0xff000000u);
            }
            // Cells that stay occupied whatever their pixels are stay so.
            m_scan[size_t(c)] = (growOnly && cells[c]) || cell >= threshold;
        }
        for (int c = 0; c < columns; ++c) {
            // Only real differences count as a change, so painting the same shape again returns
            // false.
            if (m_scan[size_t(c)] != cells[c]) {
                cells[c] = m_scan[size_t(c)];
                any = true;
            }
        }
    }
    return any;
}

bool AlphaCells::growFrom(const AlphaCells& finer, const QRect& changed) {
    // Cell sizes must divide evenly, so that each finer cell lies within a single cell here;
    // otherwise one finer cell could straddle two.
    if (finer.m_size != m_size || m_cell % finer.m_cell != 0)
        return false;
    const QRect area = finer.cellsAround(changed);
    if (area.isEmpty())
        return false;
    bool any = false;
    for (int row = area.top() / finer.m_cell; row <= area.bottom() / finer.m_cell; ++row) {
        for (int column = area.left() / finer.m_cell; column <= area.right() / finer.m_cell;
             ++column) {
            if (!finer.occupied(column, row))
                continue;
            // From finer cell to pixel to own cell: with cells of 4 and 8, finer column 3 starts
            // at pixel 12 and falls into column 12 / 8 = 1.
            std::uint8_t& cell = m_cells[size_t(row * finer.m_cell / m_cell) * size_t(m_columns) +
                                         size_t(column * finer.m_cell / m_cell)];
            // Read before the cell is set; several finer cells can land in the same cell, and only
            // the first of them changes it.
            any = any || !cell;
            cell = 1;
        }
    }
    return any;
}

QRegion AlphaCells::region(int scale, const QRect& within) const {
    // The test for less than 1 comes first, as it also keeps the remainder from dividing by zero.
    if (scale < 1 || m_cell % scale != 0)
        scale = 1;
    const int side = m_cell / scale;
    int firstRow = 0, lastRow = m_rows - 1, firstColumn = 0, lastColumn = m_columns - 1;
    // The default QRect() is null and means the whole grid; a rectangle that lies outside the
    // picture gives an empty region instead.
    if (!within.isNull()) {
        const QRect cells = cellsAround(within);
        if (cells.isEmpty())
            return {};
        firstRow = cells.top() / m_cell;
        lastRow = cells.bottom() / m_cell;
        firstColumn = cells.left() / m_cell;
        lastColumn = cells.right() / m_cell;
    }
    // Runs of occupied cells row by row; a row with the same runs as the one above makes those
    // taller instead of adding rectangles.
    std::vector<QRect> rects;
    size_t previousStart = 0, previousCount = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        const size_t start = rects.size();
        const std::uint8_t* cells = m_cells.data() + size_t(row) * size_t(m_columns);
        const int top = row * side;
        for (int c = firstColumn; c <= lastColumn;) {
            // Most cells are empty: eight of them are passed over at a time.
            if (c + 8 <= lastColumn + 1) {
                std::uint64_t eight;
                // Copied rather than read through a cast pointer, since cells + c need not be
                // aligned for a 64-bit value.
                std::memcpy(&eight, cells + c, 8);
                if (eight == 0) {
                    c += 8;
                    continue;
                }
            }
            if (!cells[c]) {
                ++c;
                continue;
            }
            const int first = c;
            while (c <= lastColumn && cells[c])
                ++c;
            rects.emplace_back(first * side, top, (c - first) * side, side);
        }
        const size_t count = rects.size() - start;
        // The count is tested before rects is indexed, because an empty row leaves previousStart
        // without a rectangle of its own.
        bool same = count == previousCount && count > 0 && rects[previousStart].bottom() + 1 == top;
        for (size_t i = 0; same && i < count; ++i)
            same = rects[start + i].left() == rects[previousStart + i].left() &&
                   rects[start + i].width() == rects[previousStart + i].width();
        if (same) {
            for (size_t i = 0; i < count; ++i)
                rects[previousStart + i].setBottom(top + side - 1);
            // previousStart keeps pointing at the rectangles just made taller, so a third equal
            // row extends them again. With side 4, three equal rows from the top end as one set
            // with bottom 11.
            rects.resize(start);
            continue;
        }
        previousStart = start;
        previousCount = count;
    }
    QRegion region;
    // setRects expects rectangles sorted by row, then column, where those sharing a top also share
    // a bottom. Rows are therefore merged with all their runs or not at all.
    if (!rects.empty())
        region.setRects(rects.data(), int(rects.size()));
    return region;
}
