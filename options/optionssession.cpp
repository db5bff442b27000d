#include "options/optionssession.h"

#include "client/ctltemper.h"
#include "core/autorun.h"
#include "core/generalsettings.h"
#include "options/serverlist.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int kMaxPeriodMinutes = 9999;

std::optional<double> periodNumber(const QString& text) {
    bool ok = false;
    const double n = text.toDouble(&ok);
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    return n;
}

} // namespace

QString CorrectedPeriodText(const QString& text) {
    const auto n = periodNumber(text);
    // The cap comes before the rounding because lround needs a result that fits a long. "0.4"
    // rounds to 0 and becomes "5"; "0.5" rounds to 1 and stays.
    if (!n || std::lround(std::min(*n, double(kMaxPeriodMinutes))) < 1)
        return QStringLiteral("5");
    return text;
}

int PeriodMinutes(const QString& text) {
    // Corrects first, so "0" or "abc" gives 5; "2.5" gives 3.
    const auto n = periodNumber(CorrectedPeriodText(text));
    // The box holds at most four characters, but "1e9" is four characters too.
    return static_cast<int>(std::lround(std::clamp(n.value_or(5), 1.0, double(kMaxPeriodMinutes))));
}

OptionsSession::OptionsSession(OptionsHost host) : m_host(std::move(host)) {
    m_savedCor = m_host.client->TemperCor();
    m_savedScr = *m_host.snapshots;
    if (m_host.scrTimerSet)
        m_host.scrTimerSet(false);
    m_savedTray = m_host.state->tray;
    // Each entry's list through the client's own selection, which is put back.
    ctlTemper& client = *m_host.client;
    const int remembered = client.Prov();
    for (int i = 0; i < client.ProvCount(); ++i) {
        if (client.setProv(i))
            break;
        m_savedAddresses.append(client.ProvIP());
    }
    client.setProv(remembered);
}

std::optional<std::pair<int, QString>>
OptionsSession::addressProblem(const OptionsChoices& c) const {
    for (int i = 0; i < c.providerAddresses.size(); ++i) {
        if (c.providerAddresses[i] == m_savedAddresses.value(i))
            continue;
        const ServerListCheck check = CheckServerList(c.providerAddresses[i]);
        if (!check.ok())
            return std::pair(i, check.problem);
    }
    return std::nullopt;
}

QStringList OptionsSession::providerNames() {
    ctlTemper& client = *m_host.client;
    const int remembered = client.Prov();
    QStringList names;
    for (int i = 0; i < client.ProvCount(); ++i) {
        // A true answer means the entry was refused. Stopping here, not skipping, keeps each
        // name's position equal to its client index.
        if (client.setProv(i))
            break;
        names.append(client.ProvName());
    }
    client.setProv(remembered);
    return names;
}

int OptionsSession::providerIndex() const {
    return m_host.client->Prov();
}

void OptionsSession::setCorrection(double correction) {
    m_host.client->setTemperCor(correction);
    if (m_host.presentReading)
        m_host.presentReading();
}

void OptionsSession::setTrayColour(int index, std::uint32_t colour) {
    if (index < 0 || index >= static_cast<int>(m_host.state->tray.colours.size()))
        return;
    m_host.state->tray.colours[index] = colour;
    if (m_host.updateTrayIcon)
        m_host.updateTrayIcon();
}

void OptionsSession::setTrayDigital(bool digital) {
    m_host.state->tray.digital = digital;
    if (m_host.updateTrayIcon)
        m_host.updateTrayIcon();
}

void OptionsSession::setTrayBold(bool bold) {
    m_host.state->tray.bold = bold;
    if (m_host.updateTrayIcon)
        m_host.updateTrayIcon();
}

void OptionsSession::setTrayTransparent(bool transparent) {
    m_host.state->tray.transparent = transparent;
    if (m_host.updateTrayIcon)
        m_host.updateTrayIcon();
}

void OptionsSession::setNaming(int naming) {
    m_host.snapshots->snapshotNaming = naming;
}

QString OptionsSession::applyPrefix(const QString& prefix) {
    // As a folder that cannot be used is refused: the box goes back to the prefix in force.
    if (IsSafeSnapshotPrefix(prefix))
        m_host.snapshots->snapshotPrefix = prefix;
    // Fixed naming puts the default prefix in place of an empty one as the name is made.
    sampleName();
    return m_host.snapshots->snapshotPrefix;
}

QString OptionsSession::sampleName() const {
    // Although the method is const, the settings behind the pointer stay writable, and
    // applyPrefix() relies on that.
    SnapshotSettings& s = *m_host.snapshots;
    const QDateTime now = m_host.now ? m_host.now() : QDateTime::currentDateTime();
    return NextSnapshotName(s, false, now);
}

void OptionsSession::setKeepCounter(bool keep) {
    m_host.snapshots->snapshotKeepCounter = keep ? 1 : 0;
    // The saved copy includes the counter, so restore() also undoes this reset.
    if (!keep)
        m_host.snapshots->snapshotCounter = 0;
}

void OptionsSession::setSaveEvent(int event) {
    m_host.snapshots->snapshotAuto = event;
}

void OptionsSession::press(bool enter, const OptionsChoices& choices) {
    if (m_finished)
        return;
    // Set before any callback runs, so a nested call returns at once.
    m_finished = true;
    // At a first start the dialog walks a new user through the settings: "Отмена" keeps them too.
    if (enter || m_host.state->firstRun)
        apply(choices);
    else
        restore();
    if (m_host.presentReading)
        m_host.presentReading();
    // Restarted last, when the settings are already applied or restored.
    if (m_host.scrTimerSet)
        m_host.scrTimerSet(true);
}

void OptionsSession::apply(const OptionsChoices& c) {
    ProgramState& state = *m_host.state;
    state.providerIndex = c.providerIndex;
    state.firstRun = false;
    // A list changed and good replaces the entry's addresses now and at every start; a bad one
    // (only a first start's "Отмена" gets here with one) keeps what was there.
    for (int i = 0; i < c.providerAddresses.size() && i < m_savedAddresses.size(); ++i) {
        if (c.providerAddresses[i] == m_savedAddresses[i])
            continue;
        const ServerListCheck check = CheckServerList(c.providerAddresses[i]);
        if (!check.ok() || check.list == m_savedAddresses[i])
            continue;
        m_host.client->overrideProviderAddresses(i, check.list);
        WriteServerOverrideSetting(i, check.list);
    }
    // The next poll goes to the chosen entry.
    if (m_host.client->setProv(c.providerIndex))
        state.providerIndex = m_host.client->Prov();
    state.autoRun = ApplyAutoRun(c.autoRun, m_host.app);
    // The client takes the version check at the next start.
    state.versionCheck = c.versionCheck;
    WriteVersionCheckSetting(state.versionCheck);
    WriteProviderSetting(state.providerIndex);
    WriteTraySetting(state.tray);
    SnapshotSettings& s = *m_host.snapshots;
    SetTypedSnapshotFolder(s, c.snapshotFolder, state.folders.snapshotDefaultFolder);
    s.snapshotMinutes = PeriodMinutes(c.snapshotMinutes);
    WriteSnapshotSetting(s);
}

void OptionsSession::restore() {
    m_host.state->tray = m_savedTray;
    // Uses the same setter as the live changes, so the stored correction goes back too.
    m_host.client->setTemperCor(m_savedCor);
    *m_host.snapshots = m_savedScr;
}
