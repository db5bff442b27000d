#pragma once

#include <QImage>
#include <QString>

#include <functional>

// Saving the drawn label as a PNG file, cropped to the drawn pixels plus a small margin, with the
// same constant alpha the window gets on screen.

/// The crop of a snapshot: columns x0 .. x0 + width - 1, rows y0 .. y0 + height - 1.
struct SnapshotCrop {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    bool isEmpty() const { return width < 1 || height < 1; }
    bool operator==(const SnapshotCrop&) const = default;
};

/// Where a snapshot goes. `nextName` is asked only when a file will really be written.
struct SnapshotTarget {
    QString folder;                    ///< ends with "/"
    std::function<QString()> nextName; ///< the next file name, advancing the numbering
    std::function<void()> beep;        ///< the system beep, for an empty label
    /// Every name is meant to be new (the counted names): a name of anything that exists is
    /// passed over for the next one. Otherwise the file replaces what has its name.
    bool newNamesOnly = false;
};

/// How many names a snapshot tries when every name is meant to be new: each counted name once.
inline constexpr int kMaxSnapshotNameTries = 10000;

/// What became of a snapshot.
struct SnapshotResult {
    enum class Status {
        NotAttempted, ///< an empty label (it beeped), no PNG writer, or no naming
        Saved,
        Failed,
    };
    Status status = Status::NotAttempted;
    QString path;  ///< the file written, or the one that could not be
    QString error; ///< why it could not be, as the user is told
    bool saved() const { return status == Status::Saved; }
    bool failed() const { return status == Status::Failed; }
};

/// The crop rectangle of a W x H surface: the pixels whose alpha is not 0, with 3 pixels of
/// margin before and 2 after, clipped to the surface. Empty when nothing is drawn.
SnapshotCrop FindSnapshotCrop(const QImage& bitmap, float w, float h);

/// The cropped picture in QImage::Format_ARGB32 (straight alpha), every alpha multiplied by
/// (255 - overallTransparency) / 255.
QImage SnapshotPicture(const QImage& bitmap, const SnapshotCrop& crop, int overallTransparency);

/// True when an installed image writer handles `mimeType` (compared without regard to case).
bool FindEncoder(const QString& mimeType);

/// Crops, converts and writes the label to `target.folder` + the next name. An empty label
/// beeps and writes nothing. The file appears whole or not at all (platform/pendingfile.h):
/// a failed write leaves nothing behind and answers why.
SnapshotResult SaveLabelSnapshot(const QImage& bitmap, float w, float h, int overallTransparency,
                                 const SnapshotTarget& target);
