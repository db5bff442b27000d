/*
 * Lists the texture files, gives each a place and a thumbnail, and puts a picked texture on the
 * current style element. Build() takes the names first, lays out that many places, then loads the
 * files one by one; a file that cannot be loaded keeps its place as an unusable cell. Folders,
 * geometry and pixel ratio must be set before Build(), because later changes do not remake the
 * cells.
 */
#include "editor/texturegallery.h"

#include "core/programstate.h"
#include "render/labelstyle.h"
#include "render/texturepaint.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

TextureGalleryLayout LayOutThumbnails(int count, const TextureGalleryGeometry& g) {
    TextureGalleryLayout layout;
    if (count <= 0)
        return layout;
    const int size = g.thumbnailSize;
    QPoint at = g.first;
    int rowHeight = size;
    layout.positions.push_back(at);
    for (int i = 1; i < count; ++i) {
        int x = at.x() + size + g.gap;
        int y = at.y();
        // A thumbnail ending exactly at the inner width still fits. With the default measures the
        // fifth starts at 2175 and ends at 2685, so a row holds five.
        if (x + size > g.innerWidth) {
            x = g.first.x();
            y = y + rowHeight + g.gap;
            rowHeight = 0;
        }
        at = QPoint(x, y);
        layout.positions.push_back(at);
        rowHeight = std::max(rowHeight, size);
    }
    layout.innerHeight = at.y() + rowHeight + g.gap;
    return layout;
}

TextureGalleryScroll GalleryScrollBar(int innerHeight, const TextureGalleryGeometry& g) {
    TextureGalleryScroll s;
    // Whole units only, so an overhang of less than one unit shows no bar. By default five rows
    // are 2715 high and need none; six are 3255, which gives a maximum of (3255 - 2955) / 10 = 30.
    s.maximum = (innerHeight - g.window.height()) / g.scrollUnit;
    if (s.maximum < 1) {
        s.maximum = 0;
        return s;
    }
    s.visible = true;
    s.largeStep = g.window.height() / g.scrollUnit;
    // The arrows should still move the gallery when the window is small.
    s.smallStep = std::max(1, s.largeStep / 15);
    return s;
}

QImage TextureThumbnail(const QImage& texture, int sizePixels, qreal devicePixelRatio) {
    if (texture.isNull() || sizePixels <= 0)
        return {};
    const int side = std::max(1, static_cast<int>(std::lround(sizePixels * devicePixelRatio)));
    QImage thumb(side, side, QImage::Format_RGB32);
    thumb.fill(Qt::white);
    {
        // The painter's scope ends before the ratio is set. Were the ratio set earlier, painting
        // would scale the texture up; this way one texture pixel fills one device pixel.
        QPainter p(&thumb);
        p.drawImage(0, 0, texture); // own size from the top left corner: the box cuts it
    }
    thumb.setDevicePixelRatio(devicePixelRatio);
    return thumb;
}

TextureGallery::TextureGallery(LabelStyle& style, QObject* parent)
    : QObject(parent), m_style(style) {}

namespace {

// The texture as the renderer would take it: the file within its byte limit, decoded within
// its pixel limit; a null image otherwise.
QImage loadTexture(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() > kMaxTextureFileBytes)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The read is capped too, in case the file has grown since its size was checked.
    return DecodeTexture(file.read(kMaxTextureFileBytes));
}

} // namespace

void TextureGallery::Build(const std::function<void(int)>& progress) {
    auto report = [&](int percent) {
        if (progress)
            progress(percent);
    };
    const QStringList names = TextureFileNames(m_folders);
    const int n = static_cast<int>(names.size());
    const TextureGalleryLayout layout = LayOutThumbnails(n, m_geometry);
    m_cells.clear();
    m_cells.reserve(n);
    report(5);
    const int thumbPixels = TwipsToPixels(m_geometry.thumbnailSize);
    double done = 5;
    for (int i = 0; i < n; ++i) {
        Cell c;
        c.name = names[i];
        c.toolTip = QStringLiteral("(%1) %2").arg(i + 1).arg(names[i]);
        c.topLeft = layout.positions[i];
        const QImage texture = loadTexture(FindTextureFile(m_folders, names[i]));
        c.usable = !texture.isNull();
        c.thumbnail = TextureThumbnail(texture, thumbPixels, m_devicePixelRatio);
        m_cells.push_back(std::move(c));
        // The steps share out 5 to 98: four files report 28, 51, 74 and 98. With no files the loop
        // is skipped, so n is never a zero divisor here.
        done += (98.0 - 5.0) / n;
        report(static_cast<int>(done));
    }
    // Until this line innerSize() and scrollBar() still answer with the previous height, even when
    // called from the progress function.
    m_innerHeight = layout.innerHeight;
    report(100);
    emit built();
}

bool TextureGallery::picTexturePressed(int i) {
    if (i < 0 || i >= count() || !m_cells[i].usable)
        return false;
    StyleElement* e = m_style.element(m_element);
    if (!e)
        return false;
    // The name is stored before loading, because LoadTextureData is given the element's number and
    // not the file name.
    e->textureFile = m_cells[i].name;
    LoadTextureData(m_style, m_element, m_folders);
    emit texturePicked(i);
    if (m_redraw)
        m_redraw();
    return true;
}
