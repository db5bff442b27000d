#pragma once

#include "render/texturefile.h"
#include "render/texturememory.h"

#include <QBrush>
#include <QByteArray>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The paint of one element: stored colours turned into ARGB, texture bytes decoded, turned by
// quarter turns and recoloured through the element's colour adjustment.

/// The four bytes from the highest to the lowest: 0xAARRGGBB.
constexpr std::uint32_t PackArgb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) |
           std::uint32_t(b);
}

/// A stored colour 0x00BBGGRR (the high byte ignored) with `alpha` as ARGB.
constexpr std::uint32_t ToArgb(int colour, std::uint8_t alpha) {
    const auto c = static_cast<std::uint32_t>(colour);
    return PackArgb(alpha, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

/// A 5 x 5 colour matrix: the colour is the row vector (R, G, B, A, 1) scaled to 0..1 and the
/// result is that vector times the matrix; m[row][column].
using ColourMatrix = std::array<std::array<float, 5>, 5>;

/// The matrix of a colour adjustment (hue degrees, saturation %, value %, brightness %) that
/// also scales alpha by `alpha` / 255.
ColourMatrix ColourAdjustMatrix(const std::array<std::int16_t, 4>& colourAdjust,
                                std::uint8_t alpha);

/// Applies `m` to every pixel of `image` (any format), results clamped to 0..1. Returns an
/// image in QImage::Format_ARGB32 (unpremultiplied).
QImage ApplyColourMatrix(const QImage& image, const ColourMatrix& m);

/// Decodes texture bytes; a null image when they are not an image of a readable format, are
/// truncated or declare a picture wider or higher than kMaxTextureSide (render/texturefile.h).
QImage DecodeTexture(const QByteArray& textureData);

/// The image turned clockwise by `quarterTurns` (1 = 90 degrees); 0 or less leaves it as it is.
QImage RotateQuarterTurns(const QImage& image, int quarterTurns);

/// A tiled brush of the image recoloured by `colourAdjust` with alpha scaled by `alpha` / 255.
/// Its tiles start at the surface origin. A null image gives Qt::NoBrush.
QBrush MakeTextureBrush(const QImage& image, const std::array<std::int16_t, 4>& colourAdjust,
                        std::uint8_t alpha);

/// Keeps the brush of one element between redraws so that texture bytes are decoded, turned
/// and recoloured again only when they, the rotation, the adjustment or the alpha change. The
/// pixels it keeps hold a share of the program's texture memory (render/texturememory.h): a
/// texture beyond that total paints nothing, and is tried again on later redraws, when another
/// may have given its share back. A large picture is kept only as its recoloured tile, and
/// decoded again when the adjustment or the alpha change, so that it is held once, not twice.
class TexturePaintCache {
public:
    /// The brush for these inputs; Qt::NoBrush when the bytes do not decode or the memory for
    /// textures is taken. `name` is the texture's name in the log.
    const QBrush& brush(const QByteArray& textureData, int rotation,
                        const std::array<std::int16_t, 4>& colourAdjust, std::uint8_t alpha,
                        const QString& name = {});
    /// Gives the kept pixels and their share of the texture memory back (the element is no
    /// longer painted with a texture).
    void clear();
    /// Whether the texture waits for its share of the texture memory: the next redraw tries again.
    bool waitingForMemory() const { return m_pending; }
    /// How many times a texture had to be decoded (for tests and the benchmark).
    int decodeCount() const { return m_decodes; }
    /// The texture memory the kept pixels take.
    qint64 heldBytes() const { return m_share.bytes(); }

    /// Pictures up to this many bytes of pixels are kept decoded beside their tile.
    static constexpr qint64 kKeptPictureBytes = 16LL * 1024 * 1024;

private:
    QImage decoded() const;

    bool m_valid = false;
    bool m_imageValid = false;
    bool m_pending = false; // decoded pixels still to be made (refused memory so far)
    bool m_keepsImage = true;
    QByteArray m_data;
    int m_rotation = 0;
    QImage m_image; // decoded and turned: an adjustment or alpha change starts from here
    std::array<std::int16_t, 4> m_adjust{};
    std::uint8_t m_alpha = 0;
    QBrush m_brush;
    TextureMemoryShare m_share;
    int m_decodes = 0;
};
