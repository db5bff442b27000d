#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QThread;

struct LabelStyle;

// The texture gallery of the editor's texture panel (`framColor`(1)): one thumbnail
// `picTexture`(i) per file of the texture folders, laid out in rows inside `framTexture`(1),
// which scrolls behind the window `framTexture`(0) under `scrlTexture`. Measures are in twips
// as the editor's design has them (15 twips to a logical pixel); TwipsToPixels converts.
//
// How the form uses it: Build() once while opening (it reports the progress 5..100), then one
// QLabel or self-drawn box per cell() at TwipsToPixels(cell.topLeft) with cell.toolTip; the
// inner frame gets TwipsToPixels(innerSize()). The thumbnails are read on a worker thread, each
// at about the size of its box, and arrive one by one after Build() (thumbnailReady): a folder
// of photos must not hold up the opening of the editor. scrollBar() says whether
// `scrlTexture` is shown and with which maximum and steps; galleryTop(value) is the inner frame's
// top for a bar position. A press on a thumbnail calls picTexturePressed(i); cells that are not
// usable stay empty and ignore it.

/// The design measures of the gallery, in twips.
struct TextureGalleryGeometry {
    int thumbnailSize = 510;  ///< `picTexture`(1) is square
    int gap = 30;             ///< between thumbnails and rows
    QPoint first{15, 15};     ///< top left of `picTexture`(1) in `framTexture`(1)
    int innerWidth = 2685;    ///< width of `framTexture`(1)
    QSize window{2700, 2955}; ///< `framTexture`(0)
    int scrollUnit = 10;      ///< twips per unit of `scrlTexture`
};

/// Twips to logical pixels (15 twips a pixel at 96 dots per inch, Qt scales from there).
inline int TwipsToPixels(int twips) {
    return twips >= 0 ? (twips + 7) / 15 : -((-twips + 7) / 15);
}

/// Top left corners of `count` thumbnails in rows, and the height of the frame holding them.
struct TextureGalleryLayout {
    std::vector<QPoint> positions;
    int innerHeight = 0;
};
TextureGalleryLayout LayOutThumbnails(int count, const TextureGalleryGeometry& g = {});

/// `scrlTexture` for a frame of `innerHeight` in a window of the geometry.
struct TextureGalleryScroll {
    bool visible = false;
    int maximum = 0;
    int largeStep = 0;
    int smallStep = 0;
};
TextureGalleryScroll GalleryScrollBar(int innerHeight, const TextureGalleryGeometry& g = {});

/// The thumbnail of a decoded texture: its top left corner at its own size, cut to
/// `sizePixels` logical pixels, over white where it is transparent. Null for a null image.
QImage TextureThumbnail(const QImage& texture, int sizePixels, qreal devicePixelRatio = 1);

/// The thumbnail of texture file `path`, read scaled down so that its shorter side fills the
/// box (a picture no larger than the box is read at its own size), then cut as
/// TextureThumbnail does. Null when the file is not a usable texture or does not decode. Only
/// the scaled pixels are made: a photo costs the memory of its thumbnail.
QImage ReadTextureThumbnail(const QString& path, int sizePixels, qreal devicePixelRatio = 1);
/// The same for a path in bytes as the disk has it (core/texturenames.h).
QImage ReadTextureThumbnailAt(const QByteArray& nativePath, int sizePixels,
                              qreal devicePixelRatio = 1);

/// The tooltip line of a texture whose file name cannot be stored in the settings.
QString UnstorableTextureNameNote();

class TextureGallery : public QObject {
    Q_OBJECT
public:
    struct Cell {
        QString name;    ///< file name as listed
        QString toolTip; ///< «(3) Wood.png»
        QPoint topLeft;  ///< in `framTexture`(1), twips
        QImage thumbnail;
        bool usable = false;  ///< an image within the renderer's limits: can be picked
        bool storable = true; ///< the name can be stored; else shown disabled, with why
    };

    explicit TextureGallery(LabelStyle& style, QObject* parent = nullptr);
    /// Stops the thumbnail reading after the file at hand.
    ~TextureGallery() override;

    void setTextureFolders(const QStringList& folders) { m_folders = folders; }
    void setGeometry(const TextureGalleryGeometry& g) { m_geometry = g; }
    const TextureGalleryGeometry& geometry() const { return m_geometry; }
    /// Scale of the screen the thumbnails are shown on, so they stay sharp at 200 %.
    void setDevicePixelRatio(qreal ratio) { m_devicePixelRatio = ratio; }
    void setCurrentElement(int kind) { m_element = kind; }
    /// Called after a pick changed the element (the form's RedrawLabel while livePreview).
    void setRedraw(std::function<void()> redraw) { m_redraw = std::move(redraw); }

    /// Lists the texture folders and makes every cell; `progress` gets 5, then growing values,
    /// then 100. An empty or missing folder gives no cells. Cells start without their thumbnail;
    /// the worker started here brings them (thumbnailReady, then thumbnailsDone).
    void Build(const std::function<void(int percent)>& progress = {});
    /// Whether thumbnails are still on their way.
    bool thumbnailsPending() const { return m_pending > 0; }

    int count() const { return static_cast<int>(m_cells.size()); }
    /// Cell i, 0-based (the tooltip says i + 1).
    const Cell& cell(int i) const { return m_cells.at(i); }
    QSize innerSize() const { return {m_geometry.innerWidth, m_innerHeight}; }
    TextureGalleryScroll scrollBar() const { return GalleryScrollBar(m_innerHeight, m_geometry); }
    /// Top of `framTexture`(1) in `framTexture`(0) for a position of `scrlTexture`, in twips.
    int galleryTop(int scrollValue) const { return -m_geometry.scrollUnit * scrollValue; }

    /// A press on thumbnail i (any button): the element takes that texture and its bytes are
    /// loaded again. Returns false (and changes nothing) for a cell that cannot be picked.
    bool picTexturePressed(int i);

signals:
    void built();
    void texturePicked(int i);
    /// Cell i has its thumbnail now, or turned out not to decode (then it is no longer usable).
    void thumbnailReady(int i);
    /// The last thumbnail of the Build arrived.
    void thumbnailsDone();

private:
    void stopReading();
    void thumbnailArrived(int generation, int i, const QImage& thumbnail);

    LabelStyle& m_style;
    QStringList m_folders;
    TextureGalleryGeometry m_geometry;
    qreal m_devicePixelRatio = 1;
    int m_element = 1;
    std::function<void()> m_redraw;
    std::vector<Cell> m_cells;
    int m_innerHeight = 0;
    QThread* m_reader = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stop;
    int m_generation = 0; // of the Build whose thumbnails are being read
    int m_pending = 0;
};
