#include "core/generalsettings.h"

#include "core/settings.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

const QString kAutoRunKey = QStringLiteral("ARun");
const QString kVersionCheckKey = QStringLiteral("VerChk");
const QString kTrayKey = QStringLiteral("Tray");
const QString kTemperFormatKey = QStringLiteral("TmprFrmt");
const QString kClockFormatKey = QStringLiteral("ClckFrmt");
const QString kIndicatorKey = QStringLiteral("Ind");
const QString kModeKey = QStringLiteral("Mode");
const QString kProviderKey = QStringLiteral("Prov");
const QString kTopMostKey = QStringLiteral("WinTop");
const QString kShowKey = QStringLiteral("Show");
const QString kSnapshotKey = QStringLiteral("ScrShot");
const QString kColorsKey = QStringLiteral("Colors");

// The default text must itself be a number, because it is converted and dereferenced on every
// call, even when the stored text is good. With default "1", a stored "0" gives false, "2" gives
// true and "yes" gives true by way of the default.
bool readFlag(const QString& key, const QString& defaultText) {
    const auto stored = StrictFlag(ReadGeneralValue(key, defaultText));
    return stored.value_or(*StrictFlag(defaultText));
}

// "TmprFrmt" and "ClckFrmt" take the leading number of the text; an index the menus don't have
// falls back to the default, since it would otherwise check no item and format nothing.
int readFormatIndex(const QString& key, int defaultValue, int maxValue) {
    const double n = LeadingNumber(ReadGeneralValue(key, QString::number(defaultValue)));
    // Compared as a double first: a stored number of forty digits has no int to become.
    if (!(n > -1 && n < maxValue + 1))
        return defaultValue;
    return static_cast<int>(std::trunc(n));
}

// Lets one bad or absent field fall back alone while its neighbours keep their stored values.
int fieldOr(const QStringList& f, int i, int fallback) {
    if (i >= f.size())
        return fallback;
    return StrictInt(f[i]).value_or(fallback);
}

QString windowPosKey(WindowPosKey window) {
    switch (window) {
    case WindowPosKey::Options: return QStringLiteral("PosOpt");
    case WindowPosKey::Editor: return QStringLiteral("PosVid");
    case WindowPosKey::Main: break;
    }
    // Main leaves the switch to end here, so the function has a return on every path.
    return QStringLiteral("PosMain");
}

} // namespace

bool ReadAutoRunSetting() {
    return readFlag(kAutoRunKey, QStringLiteral("0"));
}

bool WriteAutoRunSetting(bool recorded) {
    return WriteGeneralValue(kAutoRunKey, FlagText(recorded));
}

bool ReadVersionCheckSetting() {
    return readFlag(kVersionCheckKey, QStringLiteral("1"));
}

bool WriteVersionCheckSetting(bool on) {
    return WriteGeneralValue(kVersionCheckKey, FlagText(on));
}

// All or nothing: the default settings are returned unless all seven fields pass, so flags and
// colours never mix stored and default values. Fields after the seventh are ignored.
TraySettings ReadTraySetting() {
    const QString defaultText = QStringLiteral("1|0|1|255|16776960|16711680|65535");
    const QStringList f = ReadGeneralValue(kTrayKey, defaultText).split(u'|');
    TraySettings tray;
    if (f.size() < 7)
        return tray;
    const auto digital = StrictFlag(f[0]);
    const auto bold = StrictFlag(f[1]);
    const auto transparent = StrictFlag(f[2]);
    // Collected apart from tray, so that a bad fourth colour cannot leave the first three already
    // changed in the returned defaults.
    std::array<std::uint32_t, 4> colours{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const qlonglong c = f[3 + i].trimmed().toLongLong(&ok);
        // A colour has 24 bits, so 16777215 is the largest accepted and 16777216 sends the whole
        // setting back to its defaults. Parsing as a 64-bit number lets values too large for int
        // reach this check.
        if (!ok || c < 0 || c > 0xFFFFFF)
            return tray;
        colours[i] = static_cast<std::uint32_t>(c);
    }
    if (!digital || !bold || !transparent)
        return tray;
    tray.digital = *digital;
    tray.bold = *bold;
    tray.transparent = *transparent;
    tray.colours = colours;
    return tray;
}

bool WriteTraySetting(const TraySettings& tray) {
    // Three flags and four colours make the seven fields ReadTraySetting asks for, in the order it
    // indexes them.
    QStringList f{FlagText(tray.digital), FlagText(tray.bold), FlagText(tray.transparent)};
    for (const std::uint32_t c : tray.colours)
        f.append(QString::number(c));
    return WriteGeneralValue(kTrayKey, f.join(u'|'));
}

int ReadTemperFormatSetting() {
    return readFormatIndex(kTemperFormatKey, 6, 9);
}

bool WriteTemperFormatSetting(int index) {
    return WriteGeneralValue(kTemperFormatKey, QString::number(index));
}

int ReadClockFormatSetting() {
    return readFormatIndex(kClockFormatKey, 0, 2);
}

bool WriteClockFormatSetting(int index) {
    return WriteGeneralValue(kClockFormatKey, QString::number(index));
}

// Like the tray setting, this is taken whole or not at all: "3|1|9" has a good position and flag,
// but size 9 is past the last index, 6, so the defaults 2, on, 2 come back.
IndicatorSetting ReadIndicatorSetting() {
    const QStringList f = ReadGeneralValue(kIndicatorKey, QStringLiteral("2|1|2")).split(u'|');
    IndicatorSetting ind;
    if (f.size() < 3)
        return ind;
    const auto position = StrictInt(f[0]);
    const auto enabled = StrictFlag(f[1]);
    const auto size = StrictInt(f[2]);
    // The three optionals are tested before the ranges, since short-circuiting is what keeps an
    // empty one from being dereferenced. The size limit follows kIndicatorSizes, so a longer table
    // widens it without a change here.
    if (!position || !enabled || !size || *position < 0 || *position > 5 || *size < 0 ||
        *size >= static_cast<int>(kIndicatorSizes.size()))
        return ind;
    return IndicatorSetting{*position, *enabled, *size};
}

bool WriteIndicatorSetting(const IndicatorSetting& ind) {
    return WriteGeneralValue(
        kIndicatorKey,
        QStringLiteral("%1|%2|%3").arg(ind.position).arg(FlagText(ind.enabled)).arg(ind.sizeIndex));
}

int ReadModeSetting() {
    const auto mode = StrictInt(ReadGeneralValue(kModeKey, QStringLiteral("0")));
    // Only the two known modes pass; a stored 2 or a text that is no number gives 0.
    return mode && (*mode == 0 || *mode == 1) ? *mode : 0;
}

bool WriteModeSetting(int progMode) {
    return WriteGeneralValue(kModeKey, QString::number(progMode));
}

// Checks only that the text is a whole number. The index is not compared with the number of
// providers, so a stored 9 or -1 is returned as it is.
int ReadProviderSetting(int clientDefault) {
    const auto prov = StrictInt(ReadGeneralValue(kProviderKey, QString::number(clientDefault)));
    return prov.value_or(clientDefault);
}

bool WriteProviderSetting(int providerIndex) {
    return WriteGeneralValue(kProviderKey, QString::number(providerIndex));
}

bool ReadTopMostSetting() {
    return readFlag(kTopMostKey, QStringLiteral("1"));
}

bool WriteTopMostSetting(bool topMost) {
    return WriteGeneralValue(kTopMostKey, FlagText(topMost));
}

bool ReadShowSetting() {
    return readFlag(kShowKey, QStringLiteral("1"));
}

bool WriteShowSetting(bool shown) {
    return WriteGeneralValue(kShowKey, FlagText(shown));
}

SnapshotSettings ReadSnapshotSetting(const QString& snapshotDefaultFolder) {
    const QString stored =
        ReadGeneralValue(kSnapshotKey, snapshotDefaultFolder + QStringLiteral("|0|5|") +
                                           kDefaultSnapshotPrefix + QStringLiteral("|1|0|0"));
    const QStringList f = stored.split(u'|');
    SnapshotSettings s;
    s.snapshotFolder = f.value(0);
    s.snapshotAuto = fieldOr(f, 1, 0);
    // The options dialog's range; 0 (or less) is the shortest period, not a snapshot a second.
    s.snapshotMinutes = std::clamp(fieldOr(f, 2, 5), kSnapshotMinutesMin, kSnapshotMinutesMax);
    // A prefix that names another folder would put the files outside the snapshot folder.
    s.snapshotPrefix = f.size() > 3 && IsSafeSnapshotPrefix(f[3]) ? f[3] : kDefaultSnapshotPrefix;
    const int naming = fieldOr(f, 4, 1);
    s.snapshotNaming = naming >= 0 && naming <= 3 ? naming : 1;
    s.snapshotKeepCounter = fieldOr(f, 6, 0);
    const int counter = fieldOr(f, 5, 0);
    s.snapshotCounter = s.snapshotKeepCounter == 1 && counter >= 0 && counter <= 9999 ? counter : 0;
    return s;
}

bool WriteSnapshotSetting(const SnapshotSettings& s) {
    // The counter is written even when keep-counter is off; it is the reader that then ignores it.
    // The order, counter before keep-counter, must match the indexes 5 and 6 used there.
    return WriteGeneralValue(kSnapshotKey,
                             QStringList{s.snapshotFolder, QString::number(s.snapshotAuto),
                                         QString::number(s.snapshotMinutes), s.snapshotPrefix,
                                         QString::number(s.snapshotNaming),
                                         QString::number(s.snapshotCounter),
                                         QString::number(s.snapshotKeepCounter)}
                                 .join(u'|'));
}

std::optional<QPoint> ReadWindowPosSetting(WindowPosKey window) {
    const QStringList fields = ReadGeneralValue(windowPosKey(window), QString()).split(u'|');
    if (fields.size() < 2)
        return std::nullopt;
    const auto left = StrictInt(fields[0]);
    const auto top = StrictInt(fields[1]);
    if (!left || !top)
        return std::nullopt;
    // Far beyond any desktop, yet small enough that no window geometry built on it overflows.
    return QPoint(std::clamp(*left, -kWindowPosLimit, kWindowPosLimit),
                  std::clamp(*top, -kWindowPosLimit, kWindowPosLimit));
}

bool WriteWindowPosSetting(WindowPosKey window, QPoint topLeft) {
    return WriteGeneralValue(windowPosKey(window),
                             QStringLiteral("%1|%2").arg(topLeft.x()).arg(topLeft.y()));
}

QString ReadColorsSetting(const QString& defaultText) {
    // The colour set is given a larger buffer than the 255 the other settings use by default,
    // which would cut a long set short.
    return ReadGeneralValue(kColorsKey, defaultText, 1024);
}

bool WriteColorsSetting(const QString& text) {
    return WriteGeneralValue(kColorsKey, text);
}

namespace {

QString serverOverrideKey(int entry) {
    return QStringLiteral("ProvIP") + QString::number(entry);
}

} // namespace

bool WriteServerOverrideSetting(int entry, const QString& list) {
    return WriteGeneralValue(serverOverrideKey(entry), list);
}

std::optional<QString> ReadServerOverrideSetting(int entry) {
    const QString key = serverOverrideKey(entry);
    // A sentinel that no address list can hold tells a missing key from a present one.
    const QString missing = QStringLiteral("\x01");
    const QString list = ReadGeneralValue(key, missing, 4096);
    if (list == missing || list.isEmpty())
        return std::nullopt;
    return list;
}
