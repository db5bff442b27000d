/*
 * Turns texture bytes into a tiled brush: decode, turn, recolour through a matrix, premultiply.
 * The free functions keep no state; TexturePaintCache chains them and keeps two layers, the
 * decoded picture, which depends on bytes and rotation, and the brush, which also depends on
 * adjustment and alpha. brush() compares its inputs with the last ones and redoes the work from
 * the first layer that changed. New bytes are decoded only after a share of the texture memory,
 * sized from the declared dimensions, has been granted.
 */
#include "render/texturepaint.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cmath>

ColourMatrix ColourAdjustMatrix(const std::array<std::int16_t, 4>& adjust, std::uint8_t alpha) {
    // Angle and chroma factors in single precision, entries in double: this is how the stored
    // appearance was tuned, down to the 0.300 / 0.588 in the blue column.
    const float pi = 3.1415927f;
    const float h = static_cast<float>(adjust[0]) / 180.0f * pi;
    const double sat = adjust[1] / 100.0;
    const double v = adjust[2] / 100.0;
    const double k = adjust[3] / 100.0;
    // Saturation 0 makes both factors 0, which leaves the same three weights in each colour
    // column, so the result is grey. The neutral {0, 100, 100, 0} gives c = 1 and s = 0: the
    // identity but for two entries of about -0.001 in the blue column, so white comes out with
    // blue 254.
    const float c = static_cast<float>(sat * v * std::cos(h));
    const float s = static_cast<float>(sat * v * std::sin(h));
    const double cd = c, sd = s;
    ColourMatrix m{};
    m[0] = {float(0.299 * v + 0.701 * cd + 0.168 * sd), float(0.299 * v - 0.299 * cd - 0.328 * sd),
            float(0.299 * v - 0.300 * cd + 1.250 * sd), 0, 0};
    m[1] = {float(0.587 * v - 0.587 * cd + 0.330 * sd), float(0.587 * v + 0.413 * cd + 0.035 * sd),
            float(0.587 * v - 0.588 * cd - 1.050 * sd), 0, 0};
    m[2] = {float(0.114 * v - 0.114 * cd - 0.497 * sd), float(0.114 * v - 0.114 * cd + 0.292 * sd),
            float(0.114 * v + 0.886 * cd - 0.203 * sd), 0, 0};
    m[3] = {0, 0, 0, float(alpha / 255.0), 0};
    // The row met by the constant 1: brightness 50 adds 0.5 to red, green and blue and leaves
    // alpha alone.
    m[4] = {float(k), float(k), float(k), 0, 1};
    return m;
}

QImage ApplyColourMatrix(const QImage& image, const ColourMatrix& m) {
    // The matrix needs colours not yet multiplied by alpha. If the format already matches, `out`
    // shares the caller's pixels until scanLine() detaches it, so the input stays unchanged.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    auto clampByte = [](float x) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255.0f));
    };
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const std::uint32_t p = line[x];
            const float in[5] = {((p >> 16) & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f,
                                 (p & 0xFF) / 255.0f, (p >> 24) / 255.0f, 1.0f};
            float o[4];
            for (int j = 0; j < 4; ++j)
                o[j] =
                    in[0] * m[0][j] + in[1] * m[1][j] + in[2] * m[2][j] + in[3] * m[3][j] + m[4][j];
            line[x] = (clampByte(o[3]) << 24) | (clampByte(o[0]) << 16) | (clampByte(o[1]) << 8) |
                      clampByte(o[2]);
        }
    }
    return out;
}

QImage DecodeTexture(const QByteArray& textureData) {
    if (textureData.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(textureData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    // Read the declared size first: a tiny file can announce an enormous picture.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxTextureSide || size.height() > kMaxTextureSide)
        return {};
    // Room for the largest picture allowed, four bytes a pixel, in megabytes.
    reader.setAllocationLimit(int(qint64(kMaxTextureSide) * kMaxTextureSide * 4 / (1024 * 1024)) +
                              1);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    return image;
}

QImage RotateQuarterTurns(const QImage& image, int quarterTurns) {
    if (quarterTurns <= 0 || image.isNull())
        return image;
    // Five turns count as one, 90 degrees; four give the image back as it is.
    const int turns = quarterTurns % 4;
    if (turns == 0)
        return image;
    return image.transformed(QTransform().rotate(90.0 * turns));
}

QBrush MakeTextureBrush(const QImage& image, const std::array<std::int16_t, 4>& colourAdjust,
                        std::uint8_t alpha) {
    if (image.isNull())
        return Qt::NoBrush;
    // The whole adjusted image is one tile; premultiplied so the raster engine blends it directly.
    QImage tile = ApplyColourMatrix(image, ColourAdjustMatrix(colourAdjust, alpha))
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return QBrush(tile);
}

void TexturePaintCache::clear() {
    m_share.release();
    m_image = QImage();
    m_data.clear();
    m_brush = QBrush();
    // With this false the next brush() starts afresh, even for the same bytes and rotation.
    m_imageValid = false;
    m_pending = false;
    m_valid = false;
}

QImage TexturePaintCache::decoded() const {
    return RotateQuarterTurns(DecodeTexture(m_data), m_rotation);
}

// The reference is to m_brush, which a later call or clear() may overwrite.
const QBrush& TexturePaintCache::brush(const QByteArray& textureData, int rotation,
                                       const std::array<std::int16_t, 4>& colourAdjust,
                                       std::uint8_t alpha, const QString& name) {
    // Dragging a colour or transparency slider changes the brush on every step; the bytes and
    // the rotation stay, so the decoded picture is kept apart from the recoloured one.
    if (!m_imageValid || rotation != m_rotation || textureData != m_data) {
        // The old share and picture go before the new ones are asked for, so a replaced texture
        // does not count against its successor.
        m_share.release();
        m_image = QImage();
        m_data = textureData;
        m_rotation = rotation;
        m_imageValid = true;
        m_pending = true;
        m_valid = false;
    }
    // Still set after a refusal, so a later call with the same bytes comes back here and asks
    // again.
    if (m_pending) {
        const QSize size = DeclaredPictureSize(m_data);
        // Quarter turns keep the pixel count, so the unturned size will do. 2000 x 1000 makes
        // 8,000,000 bytes, within the bound, and counts twice, as picture and tile; 4000 x 3000
        // makes 48,000,000 and counts once, as tile only.
        const qint64 pictureBytes = size.isValid() ? qint64(size.width()) * size.height() * 4 : 0;
        m_keepsImage = pictureBytes <= kKeptPictureBytes;
        const qint64 held = m_keepsImage ? 2 * pictureBytes : pictureBytes;
        if (!m_share.take(held)) {
            ReportTextureBeyondMemory(name, held);
            m_brush = Qt::NoBrush;
            return m_brush;
        }
        m_pending = false;
        ++m_decodes;
        const QImage image = decoded();
        // Nothing was decoded, so nothing is held. m_pending is already false and m_valid is set
        // below, so redraws with the same inputs return the empty brush without decoding again.
        if (image.isNull())
            m_share.release();
        m_brush = MakeTextureBrush(image, colourAdjust, alpha);
        m_image = m_keepsImage ? image : QImage();
        m_adjust = colourAdjust;
        m_alpha = alpha;
        m_valid = true;
        return m_brush;
    }
    if (!m_valid || colourAdjust != m_adjust || alpha != m_alpha) {
        // No picture was kept, so decoded() below starts again from m_data; the share taken
        // earlier already covers the new tile, which has the old one's size.
        if (!m_keepsImage)
            ++m_decodes;
        m_brush = MakeTextureBrush(m_keepsImage ? m_image : decoded(), colourAdjust, alpha);
        m_adjust = colourAdjust;
        m_alpha = alpha;
        m_valid = true;
    }
    return m_brush;
}
