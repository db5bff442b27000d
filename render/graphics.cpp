/*
 * Counts drawing as possible when a QGuiApplication exists and the test switch is off.
 * StartGraphics and the cGdiPlus constructor share that check, but the first reports failure in a
 * message box and the second through the callback given to it, as image loading does too.
 */
#include "render/graphics.h"

#include "platform/messagebox.h"
#include "render/labelstyle.h"
#include "render/texturepaint.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

namespace {

// Returned by reference, so the test setter writes the same flag that graphicsAvailable reads.
bool& failStartup() {
    static bool fail = false;
    return fail;
}

// The cast gives null both without an application object and with a plain QCoreApplication.
bool graphicsAvailable() {
    return !failStartup() &&
           qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

bool StartGraphics() {
    if (graphicsAvailable())
        return true;
    ShowMessageBox(QStringLiteral("Error loading GDI+!"), QStringLiteral("Quillon"),
                   MessageIcon::Error);
    return false;
}

void StopGraphics() {}

void SetGraphicsStartupFailureForTesting(bool fail) {
    failStartup() = fail;
}

cGdiPlus::cGdiPlus(std::function<void(int, const QString&)> onError)
    : m_onError(std::move(onError)) {
    // On failure m_token stays 0, and the callback runs before the constructor has returned.
    if (graphicsAvailable())
        m_token = 1;
    else
        raise(GenericError);
}

cGdiPlus::~cGdiPlus() = default;

void cGdiPlus::raise(int status) {
    if (m_onError)
        m_onError(status, GdiErrorString(status));
}

QImage cGdiPlus::FilenameToIPicture(const QString& sFileName, int bkColor) {
    QFile file(sFileName);
    // A directory, or a file that exists but cannot be opened, also ends as status 10.
    if (!QFileInfo(sFileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        raise(FileNotFound);
        return {};
    }
    const QImage image = DecodeTexture(file.read(kMaxTextureFileBytes));
    if (image.isNull()) {
        raise(UnknownImageFormat);
        return {};
    }
    // RGB32 stores no alpha, so translucent pixels blend into the opaque fill.
    QImage picture(image.size(), QImage::Format_RGB32);
    picture.fill(QColor::fromRgb(ToArgb(bkColor, 255)));
    QPainter p(&picture);
    p.drawImage(0, 0, image);
    return picture;
}

QString cGdiPlus::GdiErrorString(int lError) {
    static const char* const texts[] = {
        "Generic Error",
        "Invalid Parameter",
        "Out Of Memory",
        "Object Busy",
        "Insufficient Buffer",
        "Not Implemented",
        "Win32 Error",
        "Wrong State",
        "Aborted",
        "File Not Found",
        "Value Overflow",
        "Access Denied",
        "Unknown Image Format",
        "FontFamily Not Found",
        "FontStyle Not Found",
        "Not TrueType Font",
        "Unsupported Gdiplus Version",
        "Gdiplus Not Initialized",
        "Property Not Found",
        "Property Not Supported",
    };
    // Statuses count from 1: 13 reads texts[12], "Unknown Image Format". The upper bound must
    // match the table's length.
    if (lError >= 1 && lError <= 20)
        return QString::fromLatin1(texts[lError - 1]);
    return QStringLiteral("Unknown GDI+ Error");
}
