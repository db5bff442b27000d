// Arbitrary bytes as the settings file and as the registry file, read the way the program reads
// them at start-up (every key of "General", the appearance of "Vid", the client's last reading)
// and put to the uses the program puts them to: the snapshot countdown and names, the window's
// rectangle, the request code, the temperature texts.
#include "client/ctltemper.h"
#include "client/protocol.h"
#include "core/generalsettings.h"
#include "core/settings.h"
#include "core/snapshots.h"
#include "core/temperformat.h"
#include "fuzz/styleinvariants.h"
#include "platform/registry.h"
#include "tests/support/fakesocket.h"
#include "tests/support/manualtime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Harness {
    Harness() {
        SetSettingsFile(folder.filePath(QStringLiteral("Quillon.ini")));
        SetUserConfigFolder(folder.path());
        QDir().mkpath(QFileInfo(RegistryFile(RegRoot::CurrentUser)).absolutePath());
    }
    QTemporaryDir folder;
    ManualTimeSource time;
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

void readGeneral(const Harness& h) {
    ReadAutoRunSetting();
    ReadVersionCheckSetting();
    ReadTraySetting();
    if (const int f = ReadTemperFormatSetting(); f < 0 || f >= kTemperFormatCount)
        std::abort();
    if (const int f = ReadClockFormatSetting(); f < 0 || f > 2)
        std::abort();
    const IndicatorSetting ind = ReadIndicatorSetting();
    if (ind.sizeIndex < 0 || ind.sizeIndex >= int(kIndicatorSizes.size()))
        std::abort();
    ReadModeSetting();
    ReadProviderSetting(0);
    ReadTopMostSetting();
    ReadShowSetting();
    ReadColorsSetting(QString());
    ReadServerOverrideSetting(0);
    ReadServerOverrideSetting(1);

    SnapshotSettings scr = ReadSnapshotSetting(QStringLiteral("/nonexistent/"));
    if (!IsSafeSnapshotPrefix(scr.snapshotPrefix))
        std::abort();
    SnapshotScheduler scheduler(const_cast<ManualTimeSource&>(h.time), scr, [] {});
    scheduler.ScrTimerSet(true);
    const QString name = NextSnapshotName(scr, true, h.time.now());
    if (name.contains(u'/') || name.contains(u'\\'))
        std::abort();

    for (WindowPosKey key : {WindowPosKey::Main, WindowPosKey::Options, WindowPosKey::Editor}) {
        if (const auto pos = ReadWindowPosSetting(key)) {
            // The largest label window there is, where the program puts it.
            const QRect window(*pos, QSize(20000, 20000));
            const QRect screen(0, 0, 3840, 2160);
            (void)window.intersects(screen);
            (void)window.translated(-window.width(), -window.height()).united(screen);
        }
    }
}

void readVid() {
    LabelStyle style;
    LoadLabelStyle(style, {});
    CheckStyle(style);
}

void readRegistry(Harness& h) {
    ctlTemper client(std::make_unique<FakeSocket>(), h.time, AppInfo::forFolder(h.folder.path()));
    const double t = client.valTemper();
    if (!std::isfinite(t) || std::fabs(t) >= 2 * kReadingMagnitudeLimit)
        std::abort();
    for (int format = 0; format < kTemperFormatCount; ++format)
        GetTemperFormat(t, format);
    TrayDigitsText(t, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness h;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    writeFile(SettingsFile(), bytes);
    writeFile(RegistryFile(RegRoot::CurrentUser), bytes);
    readGeneral(h);
    readVid();
    readRegistry(h);
    return 0;
}
