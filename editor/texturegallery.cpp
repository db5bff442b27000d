/*
 * Lays texture files out as a grid of cells, reads their thumbnails on a worker thread and puts a
 * picked file into the current style element. Build checks the file headers and fills the cells on
 * the calling thread, then starts a reader that works from its own copies and posts each picture
 * back to thumbnailArrived. The cells are thus changed on the gallery's thread alone. A generation
 * number drops pictures posted for an earlier Build, and the reader has to be stopped before the
 * gallery is destroyed.
 */
#include "editor/texturegallery.h"

#include "core/programstate.h"
#include "core/texturenames.h"
#include "render/labelstyle.h"
#include "render/texturepaint.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>

// Fills rows from the left and wraps when a box would pass innerWidth. With size 1000, gap 100,
// first x 100 and innerWidth 2300, the second box starts at 1200 and ends at 2200; the third would
// end at 3300, so it goes back to x 100, 1100 lower. A count of zero or less gives no positions.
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

// Whole scroll units that do not fit the window become the maximum. An inner height of 5000, a
// window of 3000 and a unit of 15 give maximum 133, large step 200 and small step 13. An overhang
// of less than one unit shows no bar. scrollUnit must not be zero.
TextureGalleryScroll GalleryScrollBar(int innerHeight, const TextureGalleryGeometry& g) {
    TextureGalleryScroll s;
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
    // The side is in device pixels: 60 at a ratio of 1.5 gives 90.
    const int side = std::max(1, static_cast<int>(std::lround(sizePixels * devicePixelRatio)));
    QImage thumb(side, side, QImage::Format_RGB32);
    thumb.fill(Qt::white);
    {
        QPainter p(&thumb);
        p.drawImage(0, 0, texture); // own size from the top left corner: the box cuts it
    }
    // Set only after painting; on an image that already had the ratio, the painter would work in
    // logical pixels and enlarge the texture.
    thumb.setDevicePixelRatio(devicePixelRatio);
    return thumb;
}

QImage ReadTextureThumbnail(const QString& path, int sizePixels, qreal devicePixelRatio) {
    return ReadTextureThumbnailAt(QFile::encodeName(path), sizePixels, devicePixelRatio);
}

QString UnstorableTextureNameNote() {
    return QCoreApplication::translate(
        "TextureGallery", "В имени файла есть знаки, которых нет в кодировке Windows-1251: "
                          "такое имя нельзя сохранить в настройках. Переименуйте файл, чтобы "
                          "выбрать эту текстуру.");
}

QImage ReadTextureThumbnailAt(const QByteArray& nativePath, int sizePixels,
                              qreal devicePixelRatio) {
    if (sizePixels <= 0 || CheckTextureFileAt(nativePath) != TextureFileState::Usable)
        return {};
    // Opened by its bytes: a name that is not UTF-8 has no path Qt could open.
    const std::unique_ptr<QFile> file = OpenTextureFileAt(nativePath);
    if (!file)
        return {};
    QImageReader reader(file.get());
    // Orientation metadata is ignored, so the decoded picture matches the size read next.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    const int side = std::max(1, static_cast<int>(std::lround(sizePixels * devicePixelRatio)));
    const int shorter = std::min(size.width(), size.height());
    // Scaling while decoding makes the shorter side just cover the box: for side 90, a 1024x512
    // texture is read as 180x90 and then cut. Rounding up avoids a white strip at the edge.
    // Smaller textures keep their size, as do those whose reader reports no size, which Qt gives
    // as -1.
    if (shorter > side) {
        const double scale = double(side) / shorter;
        reader.setScaledSize(QSize(std::max(1, int(std::ceil(size.width() * scale))),
                                   std::max(1, int(std::ceil(size.height() * scale)))));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    return TextureThumbnail(image, sizePixels, devicePixelRatio);
}

TextureGallery::TextureGallery(LabelStyle& style, QObject* parent)
    : QObject(parent), m_style(style) {}

TextureGallery::~TextureGallery() {
    stopReading();
}

// Waits for the reader to finish the picture in hand, then deletes it; a QThread must not be
// deleted while running. Pictures already posted may still arrive afterwards, which is why Build
// also raises the generation.
void TextureGallery::stopReading() {
    if (!m_reader)
        return;
    m_stop->store(true);
    m_reader->wait();
    delete m_reader;
    m_reader = nullptr;
    m_pending = 0;
}

void TextureGallery::thumbnailArrived(int generation, int i, const QImage& thumbnail) {
    if (generation != m_generation || i < 0 || i >= count())
        return; // a Build since has other cells
    Cell& c = m_cells[i];
    c.thumbnail = thumbnail;
    // Bytes whose header looked right but whose pixels do not decode cannot be picked either.
    if (thumbnail.isNull())
        c.usable = false;
    emit thumbnailReady(i);
    // Failed pictures count too, so the total reaches zero after the last job whatever the
    // outcome.
    if (--m_pending == 0)
        emit thumbnailsDone();
}

void TextureGallery::Build(const std::function<void(int)>& progress) {
    auto report = [&](int percent) {
        if (progress)
            progress(percent);
    };
    stopReading();
    ++m_generation;
    const std::vector<TextureFileEntry> files = TextureFiles(m_folders);
    const int n = static_cast<int>(files.size());
    const TextureGalleryLayout layout = LayOutThumbnails(n, m_geometry);
    m_cells.clear();
    m_cells.reserve(n);
    report(5);
    // The worker gets the index and path by value and need not touch m_cells.
    struct Job {
        int cell;
        QByteArray path;
    };
    std::vector<Job> jobs;
    double done = 5;
    for (int i = 0; i < n; ++i) {
        Cell c;
        c.name = files[i].name;
        c.toolTip = QStringLiteral("(%1) %2").arg(i + 1).arg(c.name);
        c.topLeft = layout.positions[i];
        // The header only: whether the renderer would take it is known at once, its pixels
        // come with the thumbnail.
        const bool picture = CheckTextureFileAt(files[i].nativePath) == TextureFileState::Usable;
        c.storable = files[i].storable;
        c.usable = picture && c.storable;
        if (!c.storable)
            c.toolTip += u'\n' + UnstorableTextureNameNote();
        // Shown, greyed, also when it cannot be picked: the user sees which file is meant.
        if (picture)
            jobs.push_back({i, files[i].nativePath});
        m_cells.push_back(std::move(c));
        // The files share the span from 5 to 98: four of them report 28, 51, 74 and 98. With no
        // files the loop, and so the division, is skipped.
        done += (98.0 - 5.0) / n;
        report(static_cast<int>(done));
    }
    m_innerHeight = layout.innerHeight;
    report(100);
    emit built();
    // Set before the reader starts. With no jobs, built is the last signal and thumbnailsDone does
    // not follow.
    m_pending = static_cast<int>(jobs.size());
    if (jobs.empty())
        return;
    // Each run has its own flag, shared with the worker.
    m_stop = std::make_shared<std::atomic<bool>>(false);
    const int thumbPixels = TwipsToPixels(m_geometry.thumbnailSize);
    m_reader = QThread::create([this, jobs = std::move(jobs), stop = m_stop, thumbPixels,
                                ratio = m_devicePixelRatio, generation = m_generation] {
        for (const Job& job : jobs) {
            // Checked between pictures, so stopReading waits for one picture at most.
            if (stop->load())
                return;
            const QImage thumbnail = ReadTextureThumbnailAt(job.path, thumbPixels, ratio);
            // Queued to the gallery's thread; the gallery waits for this thread before it goes.
            QMetaObject::invokeMethod(
                this,
                [this, generation, i = job.cell, thumbnail] {
                    thumbnailArrived(generation, i, thumbnail);
                },
                Qt::QueuedConnection);
        }
    });
    m_reader->start(QThread::LowPriority);
}

// Returns false, with the style untouched, for a bad index, an unusable cell or a missing element.
// The name is stored before LoadTextureData, which is given the element and not the name, and the
// redraw comes last so that it finds the new data.
bool TextureGallery::picTexturePressed(int i) {
    if (i < 0 || i >= count() || !m_cells[i].usable)
        return false;
    StyleElement* e = m_style.element(m_element);
    if (!e)
        return false;
    e->textureFile = m_cells[i].name;
    LoadTextureData(m_style, m_element, m_folders);
    emit texturePicked(i);
    if (m_redraw)
        m_redraw();
    return true;
}
