#include "core/generalsettings.h"

#include "core/settings.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

bool readFlag(const QString& key, const QString& defaultText) {
    const auto stored = StrictFlag(ReadGeneralValue(key, defaultText));
    return stored.value_or(*StrictFlag(defaultText));
}

// "TmprFrmt" and "ClckFrmt" take the leading number of the text; an index the menus don't have
// falls back to the default, since it would otherwise check no item and format nothing.
int readFormatIndex(const QString& key, int defaultValue, int maxValue) {
    const double n = LeadingNumber(ReadGeneralValue(key, QString::number(defaultValue)));
    const int index = static_cast<int>(std::trunc(n));
    return index >= 0 && index <= maxValue ? index : defaultValue;
}

} // namespace

bool ReadAutoRunSetting() {
    return readFlag(QStringLiteral("ARun"), QStringLiteral("0"));
}

bool ReadVersionCheckSetting() {
    return readFlag(QStringLiteral("VerChk"), QStringLiteral("1"));
}

void WriteVersionCheckSetting(bool on) {
    WriteGeneralValue(QStringLiteral("VerChk"), FlagText(on));
}

TraySettings ReadTraySetting() {
    const QString defaultText = QStringLiteral("1|0|1|255|16776960|16711680|65535");
    const QStringList f = ReadGeneralValue(QStringLiteral("Tray"), defaultText).split(u'|');
    TraySettings tray;
    if (f.size() < 7)
        return tray;
    const auto digital = StrictFlag(f[0]);
    const auto bold = StrictFlag(f[1]);
    const auto transparent = StrictFlag(f[2]);
    std::array<std::uint32_t, 4> colours{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const qlonglong c = f[3 + i].trimmed().toLongLong(&ok);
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

void WriteTraySetting(const TraySettings& tray) {
    QStringList f{FlagText(tray.digital), FlagText(tray.bold), FlagText(tray.transparent)};
    for (const std::uint32_t c : tray.colours)
        f.append(QString::number(c));
    WriteGeneralValue(QStringLiteral("Tray"), f.join(u'|'));
}

int ReadTemperFormatSetting() {
    return readFormatIndex(QStringLiteral("TmprFrmt"), 6, 9);
}

int ReadClockFormatSetting() {
    return readFormatIndex(QStringLiteral("ClckFrmt"), 0, 2);
}

IndicatorSetting ReadIndicatorSetting() {
    const QStringList f =
        ReadGeneralValue(QStringLiteral("Ind"), QStringLiteral("2|1|2")).split(u'|');
    IndicatorSetting ind;
    if (f.size() < 3)
        return ind;
    const auto position = StrictInt(f[0]);
    const auto enabled = StrictFlag(f[1]);
    const auto size = StrictInt(f[2]);
    if (!position || !enabled || !size || *position < 0 || *position > 5 || *size < 0 ||
        *size >= static_cast<int>(kIndicatorSizes.size()))
        return ind;
    return IndicatorSetting{*position, *enabled, *size};
}

void WriteIndicatorSetting(const IndicatorSetting& ind) {
    WriteGeneralValue(
        QStringLiteral("Ind"),
        QStringLiteral("%1|%2|%3").arg(ind.position).arg(FlagText(ind.enabled)).arg(ind.sizeIndex));
}

int ReadModeSetting() {
    const auto mode = StrictInt(ReadGeneralValue(QStringLiteral("Mode"), QStringLiteral("0")));
    return mode && (*mode == 0 || *mode == 1) ? *mode : 0;
}

int ReadProviderSetting(int clientDefault) {
    const auto prov =
        StrictInt(ReadGeneralValue(QStringLiteral("Prov"), QString::number(clientDefault)));
    return prov.value_or(clientDefault);
}

void WriteProviderSetting(int providerIndex) {
    WriteGeneralValue(QStringLiteral("Prov"), QString::number(providerIndex));
}

bool ReadTopMostSetting() {
    return readFlag(QStringLiteral("WinTop"), QStringLiteral("1"));
}

bool ReadShowSetting() {
    return readFlag(QStringLiteral("Show"), QStringLiteral("1"));
}

std::optional<QPoint> ReadWindowPosSetting(const QString& key) {
    const QStringList fields = ReadGeneralValue(key, QString()).split(u'|');
    if (fields.size() < 2)
        return std::nullopt;
    const auto left = StrictInt(fields[0]);
    const auto top = StrictInt(fields[1]);
    if (!left || !top)
        return std::nullopt;
    return QPoint(*left, *top);
}

void WriteWindowPosSetting(const QString& key, QPoint topLeft) {
    WriteGeneralValue(key, QStringLiteral("%1|%2").arg(topLeft.x()).arg(topLeft.y()));
}
