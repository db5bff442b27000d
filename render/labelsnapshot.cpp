/*
 * Turns a drawn label into a PNG file. SaveLabelSnapshot drives the rest: FindSnapshotCrop finds
 * the inked rectangle, SnapshotPicture cuts it out and fades it, and the encoded bytes go through
 * a PendingFile to their final name. The crop doubles as the test for an empty label, so it comes
 * before a name is asked for. The result starts as NotAttempted, turns to Failed once a name has
 * been taken and to Saved only after the file is in place.
 */
#include "render/labelsnapshot.h"

#include "platform/pendingfile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

// Expects a 32-bit image and coordinates inside it, as neither is checked here. An alpha of 1
// already counts as ink.
bool hasInk(const QImage& image, int x, int y) {
    return qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]) != 0;
}

} // namespace

SnapshotCrop FindSnapshotCrop(const QImage& source, float w, float h) {
    // hasInk reads pixels as QRgb. Both accepted formats keep alpha in the same bits, so only
    // other formats need converting.
    const QImage bitmap = source.format() == QImage::Format_ARGB32_Premultiplied ||
                                  source.format() == QImage::Format_ARGB32
                              ? source
                              : source.convertToFormat(QImage::Format_ARGB32);
    // The surface may be smaller or larger than the bitmap; the smaller size bounds the scans
    // below. A width of 200.5 rounds to 201.
    const int wi = std::min(int(std::lround(w)), bitmap.width());
    const int hi = std::min(int(std::lround(h)), bitmap.height());
    SnapshotCrop crop;
    if (wi < 1 || hi < 1)
        return crop;
    int left = -1;
    for (int x = 0; x < wi && left < 0; ++x)
        for (int y = 0; y < hi; ++y)
            if (hasInk(bitmap, x, y)) {
                left = x;
                break;
            }
    if (left < 0)
        return crop;
    const int x0 = std::max(left - 3, 0);
    int right = left;
    // Scanning inwards from the right edge stops at column `left` at the latest, since that one
    // has ink.
    for (int x = wi - 1; x >= x0; --x) {
        bool found = false;
        for (int y = 0; y < hi && !found; ++y)
            found = hasInk(bitmap, x, y);
        if (found) {
            right = x;
            break;
        }
    }
    // x1 is exclusive, hence 2 columns of margin after the ink: ink in columns 10 to 20 of 100
    // gives x0 = 7, x1 = 23 and a width of 16.
    const int x1 = std::min(right + 3, wi);
    auto rowHasInk = [&](int y) {
        for (int x = x0; x < x1; ++x)
            if (hasInk(bitmap, x, y))
                return true;
        return false;
    };
    // The columns x0 to x1 - 1 hold all the ink, so some row stops both searches.
    int top = 0;
    while (top < hi && !rowHasInk(top))
        ++top;
    int bottom = hi - 1;
    while (bottom > top && !rowHasInk(bottom))
        --bottom;
    const int y0 = std::max(top - 3, 0);
    const int y1 = std::min(bottom + 3, hi);
    crop = {x0, y0, x1 - x0, y1 - y0};
    return crop;
}

QImage SnapshotPicture(const QImage& bitmap, const SnapshotCrop& crop, int overallTransparency) {
    if (crop.isEmpty())
        return {};
    // With straight alpha the fade changes alpha alone; premultiplied colours would have to be
    // scaled too.
    QImage out = bitmap.copy(crop.x0, crop.y0, crop.width, crop.height)
                     .convertToFormat(QImage::Format_ARGB32);
    const int factor = 255 - std::clamp(overallTransparency, 0, 255);
    if (factor == 255)
        return out;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            // Adding 127 rounds to the nearest: transparency 55 gives factor 200, and alpha 128
            // becomes 25727 / 255 = 100.
            const int a = (qAlpha(p) * factor + 127) / 255;
            line[x] = qRgba(qRed(p), qGreen(p), qBlue(p), a);
        }
    }
    return out;
}

bool FindEncoder(const QString& mimeType) {
    const QByteArray wanted = mimeType.toLower().toLatin1();
    const QList<QByteArray> types = QImageWriter::supportedMimeTypes();
    return std::any_of(types.begin(), types.end(),
                       [&](const QByteArray& t) { return t.toLower() == wanted; });
}

SnapshotResult SaveLabelSnapshot(const QImage& bitmap, float w, float h, int overallTransparency,
                                 const SnapshotTarget& target) {
    SnapshotResult result;
    const SnapshotCrop crop = FindSnapshotCrop(bitmap, w, h);
    if (crop.isEmpty()) {
        if (target.beep)
            target.beep();
        return result;
    }
    const QImage picture = SnapshotPicture(bitmap, crop, overallTransparency);
    // Checked before nextName is called, so that the numbering does not advance for a picture that
    // cannot be encoded.
    if (!FindEncoder(QStringLiteral("image/png")) || !target.nextName)
        return result;
    result.path = target.folder + target.nextName();
    result.status = SnapshotResult::Status::Failed;
    // Encoded in memory first: what can fail on the disk then fails in one place, before any
    // name of the folder is touched.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(picture)) {
            result.error =
                QCoreApplication::translate("SnapshotResult", "Не удалось закодировать PNG.");
            return result;
        }
    }
    PendingFile file(target.folder);
    if (!file.write(png)) {
        result.error = FileWriteErrorText(file.error());
        return result;
    }
    bool placed = false;
    if (!target.newNamesOnly) {
        placed = file.replace(result.path);
    } else {
        // Each name taken moves the numbering on, until one is free or all have been tried.
        placed = file.placeNew(result.path);
        // Starts at 1 because the first name has been tried above. Any error other than EEXIST
        // ends the search, as another name would not cure it.
        for (int tried = 1; !placed && file.error() == EEXIST && tried < kMaxSnapshotNameTries;
             ++tried) {
            result.path = target.folder + target.nextName();
            placed = file.placeNew(result.path);
        }
    }
    if (!placed) {
        result.error = FileWriteErrorText(file.error());
        return result;
    }
    result.status = SnapshotResult::Status::Saved;
    return result;
}
