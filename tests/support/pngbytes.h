#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// The bytes of `image` as a PNG file, for texture fixtures and for comparing rendered pictures.
inline QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
