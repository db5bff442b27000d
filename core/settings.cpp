/*
 * Passes reads and writes of settings to the profile file functions, and converts stored text to
 * numbers and flags. The helpers for "General" and "Vid" only fix the section and go through
 * ReadIniValue and WriteIniValue, so a failed write is noticed in one place. The path, the failure
 * flag and the notice are static state shared by all callers. SetSettingsFile has to run before
 * the first read or write, as the path is empty until then.
 */
#include "core/settings.h"

#include "platform/profilefile.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

namespace {

// A static inside a function is built on first use, so it is ready even if another file's static
// initialiser asks for it.
QString& settingsPath() {
    static QString path;
    return path;
}

bool& writeFailed() {
    static bool failed = false;
    return failed;
}

std::function<void(const QString&)>& failureNotice() {
    static std::function<void(const QString&)> notice;
    return notice;
}

void noteWriteFailure() {
    if (writeFailed())
        return;
    // Set before the notice runs, so a notice that itself causes a failing write returns early
    // above instead of being called again.
    writeFailed() = true;
    qWarning().noquote() << "Quillon: the settings file" << SettingsFile()
                         << "could not be written; settings changed from now on may be lost";
    // Calling an empty std::function throws, and none is set until SetSettingsWriteFailureNotice
    // is called.
    if (failureNotice())
        failureNotice()(SettingsFile());
}

} // namespace

void SetSettingsFile(const QString& path) {
    settingsPath() = path;
}

const QString& SettingsFile() {
    return settingsPath();
}

QString ReadIniValue(const QString& section, const QString& key, const QString& defaultValue,
                     int bufferSize) {
    return ReadProfileString(SettingsFile(), section, key, defaultValue, bufferSize);
}

bool WriteIniValue(const QString& section, const QString& key, const QString& value) {
    // An installed copy's settings live in a folder of their own under the user's configuration
    // folder, which the first write makes.
    QDir().mkpath(QFileInfo(SettingsFile()).absolutePath());
    // The result of mkpath is not tested; the write alone decides between success and failure.
    if (WriteProfileString(SettingsFile(), section, key, value))
        return true;
    noteWriteFailure();
    return false;
}

bool SettingsWriteFailed() {
    return writeFailed();
}

void SetSettingsWriteFailureNotice(std::function<void(const QString& file)> notice) {
    // Replaces any earlier notice. One set after the first failure is not told of that failure.
    failureNotice() = std::move(notice);
}

void ForgetSettingsWriteFailuresForTesting() {
    writeFailed() = false;
}

QString ReadGeneralValue(const QString& key, const QString& defaultValue, int bufferSize) {
    return ReadIniValue(QStringLiteral("General"), key, defaultValue, bufferSize);
}

bool WriteGeneralValue(const QString& key, const QString& value) {
    return WriteIniValue(QStringLiteral("General"), key, value);
}

QString ReadVidValue(const QString& key, const QString& defaultValue) {
    return ReadIniValue(QStringLiteral("Vid"), key, defaultValue, 255);
}

bool WriteVidValue(const QString& key, const QString& value) {
    return WriteIniValue(QStringLiteral("Vid"), key, value);
}

// Finds the longest numeric start and converts just that: " -12.5C" gives -12.5, "1.2.3" gives
// 1.2, and "-" or "." alone gives 0. An exponent is not read, so "1e3" gives 1.
double LeadingNumber(const QString& text) {
    const QString t = text.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t[end] == u'+' || t[end] == u'-'))
        ++end;
    bool seenPoint = false;
    bool seenDigit = false;
    for (; end < t.size(); ++end) {
        if (t[end].isDigit() && t[end].unicode() < 0x80) {
            seenDigit = true;
        } else if (t[end] == u'.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!seenDigit)
        return 0;
    return t.left(end).toDouble();
}

std::optional<int> StrictInt(const QString& text) {
    bool ok = false;
    // Base 10 is fixed, so "010" is 10 and "0x10" is refused. "5.0" and numbers too large for int
    // also give nothing.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<bool> StrictFlag(const QString& text) {
    bool ok = false;
    // Read as a double, so "-1" and "0.5" are true and "0.0" is false.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value != 0;
}
