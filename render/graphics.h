#pragma once

#include <QImage>
#include <QString>

#include <functional>

// Set-up of the 2D library around each redraw and font listing. Qt needs no per-call start-up,
// but the check stays: without a GUI application object there are no fonts and no raster
// engine, and the callers keep their reaction to a failed start (the program or the editor ends).

/// Checks that drawing is possible. On failure shows "Error loading GDI+!" (stop icon, the
/// program's title) and returns false.
bool StartGraphics();
/// The counterpart of StartGraphics.
void StopGraphics();

/// Makes the next StartGraphics calls fail (true) or behave normally (false); for tests.
void SetGraphicsStartupFailureForTesting(bool fail);

/// An object that keeps the 2D library usable for its lifetime and loads texture thumbnails.
class cGdiPlus {
public:
    /// Checks the library; a failure is reported through `Error` (set it before use, or check
    /// `isStarted`).
    explicit cGdiPlus(std::function<void(int, const QString&)> onError = {});
    ~cGdiPlus();
    cGdiPlus(const cGdiPlus&) = delete;
    cGdiPlus& operator=(const cGdiPlus&) = delete;

    bool isStarted() const { return m_token != 0; }

    /// The image file composed over `bkColor` (0x00BBGGRR) as an opaque picture, or a null image
    /// when the file cannot be read as an image; then `Error` is raised with status 13
    /// ("Unknown Image Format") or 10 ("File Not Found").
    QImage FilenameToIPicture(const QString& sFileName, int bkColor);

    /// English text of a library status number; unknown numbers, 0 included, give
    /// "Unknown GDI+ Error".
    static QString GdiErrorString(int lError);

    /// Status numbers this class reports.
    enum Status {
        Ok = 0,
        GenericError = 1,
        OutOfMemory = 3,
        FileNotFound = 10,
        UnknownImageFormat = 13
    };

private:
    void raise(int status);

    std::function<void(int, const QString&)> m_onError;
    int m_token = 0;
};
