#include "client/ctltemper.h"

#include "client/protocol.h"
#include "client/serveraddresslookup.h"
#include "platform/messagebox.h"
#include "platform/registry.h"

#include <QFileInfo>
#include <QLocale>
#include <QMetaMethod>
#include <QProcess>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#ifndef QUILLON_INTERNET_SERVERS
#define QUILLON_INTERNET_SERVERS "127.0.0.1,localhost"
#endif

namespace {

const QString kRegKey = QStringLiteral("Software\\CtlTemper");
const QString kDefaultTime = QStringLiteral("24.10.2012 18:33");
const QString kDefaultZapros = QStringLiteral("Wuxo");
const QString kMessagePrefix = QStringLiteral("dmc@");
constexpr int kMaxReply = 30;
// The longest a timer is armed for at once; a moment further away is reached in steps.
constexpr qint64 kLongestWaitMs = 24LL * 3600 * 1000;
// How often the old one-second ticks looked again at something that was due but could not be
// done yet (a poll while a reply is awaited, a period of 0).
constexpr qint64 kTickMs = 1000;
// The shortest time between two writes of the reading to the registry. Each write replaces the
// file and syncs it to the disk; a server, friendly or not, that answers many times a second
// would otherwise keep the disk busy. The newest reading held back is written when the time is
// up, and at the end of the run.
constexpr qint64 kReadingStoreIntervalMs = 10000;

int timerDelay(qint64 ms) {
    return static_cast<int>(std::clamp<qint64>(ms, 1, kLongestWaitMs));
}

// Second boundaries of the monotonic clock crossed from `from` to `to`: the poll goes out on the
// tick that counts the period full, between the period and one second more after the last one.
qint64 SecondsCrossed(qint64 from, qint64 to) {
    auto floorSeconds = [](qint64 ms) { return ms >= 0 ? ms / 1000 : -((999 - ms) / 1000); };
    return floorSeconds(to) - floorSeconds(from);
}

RaisedError overflow(const QString& source) {
    return {6, QStringLiteral("Overflow"), source};
}

QString RegRead(const QString& name, const QString& defaultValue) {
    return GetRegString(RegRoot::CurrentUser, kRegKey, name).value_or(defaultValue);
}

void RegWrite(const QString& name, const QString& text) {
    SetRegString(RegRoot::CurrentUser, kRegKey, name, text);
}

// A reading arrives with every poll, and what is stored of it changes about once a minute: a
// value that already holds the text is not written again, so the file is not replaced and
// synced to the disk three times a minute for nothing.
void RegWriteIfChanged(const QString& name, const QString& text) {
    if (GetRegString(RegRoot::CurrentUser, kRegKey, name) != text)
        RegWrite(name, text);
}

QString flag(bool on) {
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

QString BuiltInInternetServers() {
    return QStringLiteral(QUILLON_INTERNET_SERVERS);
}

QString RegistryNumberText(double value) {
    QString text = QString::number(value, 'g', 15);
    const QString point = QLocale::system().decimalPoint();
    if (point != u'.')
        text.replace(u'.', point);
    return text;
}

std::optional<double> RegistryNumber(const QString& text) {
    std::string s = text.trimmed().toStdString();
    if (s.empty())
        return std::nullopt;
    std::replace(s.begin(), s.end(), ',', '.');
    const char* begin = s.data();
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

ctlTemper::ctlTemper(std::unique_ptr<ClientSocket> socket, TimeSource& time, AppInfo app,
                     QObject* parent)
    : QObject(parent), m_ws(std::move(socket)), m_time(time), m_app(std::move(app)),
      m_lookupServerAddress(LookupServerAddress),
      m_start([](const QString& program, const QStringList& args) {
          return QProcess::startDetached(program, args);
      }),
      m_clockJump(time, ClockJumpDetector::Watch::Utc) {
    m_ws->DataArrival = [this](int bytesTotal) { onDataArrival(bytesTotal); };
    m_ws->Error = [this](ClientSocket::ErrorEvent& event) { onSocketError(event); };

    Timer& poll = loadTimer(0, kTickMs);
    poll.setHandler([this] { pollTick(); });
    m_clockJump.setHandler([this](qint64 jumpMs) { onWallClockJump(jumpMs); });

    BuildProviderTable();
    m_Prov = 0;
    ShowProvider();
    LoadReading();
    m_rawTemperPrev = m_rawTemper;
    m_DifTimeStr = AgeText(m_valTime, m_time.now());
    m_sAppFolder = withTrailingSlash(m_app.appFolder);
}

ctlTemper::~ctlTemper() {
    m_ws->DataArrival = nullptr;
    m_ws->Error = nullptr;
}

// --- Server table --------------------------------------------------------------------------

void ctlTemper::BuildProviderTable() {
    // Name, count, then the addresses, for each entry in turn.
    QStringList flat;
    const QStringList internet = BuiltInInternetServers().split(u',');
    flat << QStringLiteral("Интернет") << QString::number(internet.size()) << internet;
    flat << QStringLiteral("Локальный") << QStringLiteral("4") << QStringLiteral("192.168.0.5")
         << QStringLiteral("192.168.0.1") << QStringLiteral("127.0.0.1")
         << QStringLiteral("192.168.1.1");

    m_providers.clear();
    qsizetype pos = 0;
    while (pos + 1 < flat.size()) {
        ProviderEntry entry;
        entry.Name = flat[pos++];
        entry.AddrCount = static_cast<qint16>(flat[pos++].toInt());
        for (int i = 0; i < entry.AddrCount && pos < flat.size(); ++i)
            entry.Addr.append(flat[pos++]);
        m_providers.push_back(entry);
    }
}

ProviderEntry* ctlTemper::selectedEntry() {
    if (m_Prov < 0 || m_Prov >= static_cast<int>(m_providers.size()))
        return nullptr;
    return &m_providers[static_cast<size_t>(m_Prov)];
}

RaisedError ctlTemper::ShowProvider() {
    const ProviderEntry* entry = selectedEntry();
    if (!entry)
        return RaisedError{9, QStringLiteral("Subscript out of range"),
                           QStringLiteral("ctlTemper.ShowProvider")};
    m_ProvName = entry->Name;
    m_ProvIP = entry->Addr.join(u',');
    return {};
}

void ctlTemper::SplitProvIP() {
    ProviderEntry* entry = selectedEntry();
    if (!entry)
        return;
    entry->Addr = m_ProvIP.split(u',');
    entry->AddrCount = static_cast<qint16>(std::min<qsizetype>(entry->Addr.size(), 32767));
    // A shorter list must not leave requests pointing past its end.
    if (entry->AddrIndex >= entry->AddrCount)
        entry->AddrIndex = 0;
}

void ctlTemper::overrideProviderAddresses(int index, const QString& list) {
    if (index < 0 || index >= static_cast<int>(m_providers.size()))
        return;
    const int selected = m_Prov;
    m_Prov = index;
    const QString previous = m_ProvIP;
    m_ProvIP = list;
    SplitProvIP();
    m_Prov = selected;
    if (index != selected)
        m_ProvIP = previous;
}

// --- Properties ----------------------------------------------------------------------------

RaisedError ctlTemper::refusedAssignment(const QString& property) const {
    if (m_designing)
        return {387, QStringLiteral("Set not permitted"), QStringLiteral("ctlTemper.") + property};
    return {382, QStringLiteral("Set not supported at runtime"),
            QStringLiteral("ctlTemper.") + property};
}

RaisedError ctlTemper::setProv(int index) {
    if (index < std::numeric_limits<qint16>::min() || index > std::numeric_limits<qint16>::max())
        return overflow(QStringLiteral("ctlTemper.Prov"));
    m_Prov = index;
    return ShowProvider();
}

RaisedError ctlTemper::setProvName(const QString&) {
    return refusedAssignment(QStringLiteral("ProvName"));
}

void ctlTemper::setProvIP(const QString& list) {
    m_ProvIP = list;
    SplitProvIP();
}

RaisedError ctlTemper::setProvCount(int) {
    return refusedAssignment(QStringLiteral("ProvCount"));
}

void ctlTemper::setTemperCor(double correction) {
    m_TemperCor = correction;
    RegWrite(QStringLiteral("TCorrect"), RegistryNumberText(correction));
}

void ctlTemper::setProgId(const QString& text) {
    if (text.isEmpty()) {
        m_ProgId.clear();
        return;
    }
    const QChar last = text.back();
    if (last == u'=')
        return;
    m_ProgId = QString(last);
}

RaisedError ctlTemper::setStrZapros(const QString& code) {
    m_strZapros = code.isEmpty() ? kDefaultZapros : code;
    const auto request = BuildRequest(m_strZapros);
    if (!request)
        return overflow(QStringLiteral("ctlTemper.strZapros"));
    m_sRequest = *request;
    return {};
}

void ctlTemper::setOprosTime(int seconds) {
    m_OprosTime = seconds;
    if (tmr(0)->isEnabled())
        armPollTimer();
}

void ctlTemper::setDifTimeEvent(bool on) {
    catchUpPulseCount(); // the seconds so far were counted with the old setting
    m_DifTimeEvent = on;
    armPulseTimer();
}

void ctlTemper::setDifTimePeriod(int seconds) {
    catchUpPulseCount();
    m_DifTimePeriod = seconds;
    armPulseTimer();
}

QString ctlTemper::DifTimeStr() {
    m_DifTimeStr = AgeText(m_valTime, m_time.now());
    return m_DifTimeStr;
}

RaisedError ctlTemper::setDifTimeStr(const QString&) {
    return refusedAssignment(QStringLiteral("DifTimeStr"));
}

// --- Registry copy of the reading ----------------------------------------------------------

void ctlTemper::LoadReading() {
    // Unreadable stored texts fall back to the first-run values. A temperature that cannot be
    // read, or that no server can send (a damaged or hand-made file), is no reading at all: its
    // time goes with it, so that the label shows the first-run reading as old instead of a
    // number it cannot show, and the label shows no number until a reading comes.
    const QDateTime defaultTime = *ParseReadingTime(kDefaultTime);
    const auto stored = RegistryNumber(RegRead(QStringLiteral("Temper"), QStringLiteral("0")));
    const bool showable = stored && IsShowableTemperature(*stored);
    m_hasReading =
        showable && GetRegString(RegRoot::CurrentUser, kRegKey, QStringLiteral("Temper"));
    m_rawTemper = showable ? *stored : 0;
    m_valTime =
        showable
            ? ParseReadingTime(RegRead(QStringLiteral("Time"), kDefaultTime)).value_or(defaultTime)
            : defaultTime;
    const auto correction =
        RegistryNumber(RegRead(QStringLiteral("TCorrect"), QStringLiteral("0")));
    m_TemperCor = correction && IsShowableTemperature(*correction) ? *correction : 0;
}

void ctlTemper::SaveReading() {
    RegWriteIfChanged(QStringLiteral("Temper"), RegistryNumberText(m_rawTemper));
    RegWriteIfChanged(QStringLiteral("Time"),
                      m_valTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
}

void ctlTemper::StoreReadingSoon() {
    m_readingHeld = true;
    const qint64 now = m_time.monotonicMs();
    if (!m_dLastReadingStore || now - *m_dLastReadingStore >= kReadingStoreIntervalMs) {
        StoreHeldReading();
        return;
    }
    if (!m_storeTimer) {
        m_storeTimer = m_time.createTimer();
        m_storeTimer->setHandler([this] {
            m_storeTimer->setEnabled(false);
            StoreHeldReading();
        });
    }
    if (!m_storeTimer->isEnabled()) {
        m_storeTimer->setInterval(timerDelay(*m_dLastReadingStore + kReadingStoreIntervalMs - now));
        m_storeTimer->setEnabled(true);
    }
}

void ctlTemper::StoreHeldReading() {
    if (m_storeTimer)
        m_storeTimer->setEnabled(false);
    if (!m_readingHeld)
        return;
    m_readingHeld = false;
    m_dLastReadingStore = m_time.monotonicMs();
    SaveReading();
}

bool ctlTemper::ShowVersionNotice(const QString& ver) {
    const QString path = m_sAppFolder + QStringLiteral("VerShow.dll");
    if (!QFileInfo(path).isFile())
        return false;
    QString version = ver;
    const qsizetype comma = version.indexOf(u',');
    if (comma >= 0)
        version[comma] = u'.';
    // An argument vector, no shell: the version text is made only of the two parsed integers.
    m_start(path, {QStringLiteral("/v") + version});
    return true;
}

// --- Sending -------------------------------------------------------------------------------

bool ctlTemper::SendToServer(const QString& text) {
    ProviderEntry* entry = selectedEntry();
    if (!entry || entry->AddrIndex < 0 || entry->AddrIndex >= entry->Addr.size())
        return false;
    const auto address = ParseServerAddress(entry->Addr[entry->AddrIndex]);
    if (!address)
        return false;
    const auto ip = m_lookupServerAddress ? m_lookupServerAddress(address->host) : std::nullopt;
    if (!ip)
        return false;
    if (const auto known = m_resolvedHosts.constFind(address->host);
        known == m_resolvedHosts.cend() || *known != *ip) {
        m_resolvedHosts.insert(address->host, *ip);
        ++m_resolvedHostsGeneration;
    }
    if (m_ws->SetRemoteHost(*ip) || m_ws->SetRemotePort(address->port) || m_ws->SendData(text))
        return false;
    if (m_StatOut < std::numeric_limits<qint32>::max())
        ++m_StatOut;
    return true;
}

std::optional<int> ctlTemper::senderAddressIndex(const QString& ip) const {
    const ProviderEntry* entry = m_Prov >= 0 && m_Prov < static_cast<int>(m_providers.size())
                                     ? &m_providers[static_cast<size_t>(m_Prov)]
                                     : nullptr;
    if (!entry)
        return std::nullopt;
    SenderMatch& last = m_lastSenderMatch;
    if (last.valid && last.ip == ip && last.prov == m_Prov &&
        last.resolvedHostsGeneration == m_resolvedHostsGeneration && last.addresses == entry->Addr)
        return last.index;
    std::optional<int> index;
    for (int k = 0; k < entry->Addr.size() && !index; ++k) {
        const auto address = ParseServerAddress(entry->Addr[k]);
        if (!address)
            continue;
        // A dotted address is its own resolution; a name is known once a datagram went to it.
        const QString resolved =
            IsDottedIPv4(address->host) ? address->host : m_resolvedHosts.value(address->host);
        if (!resolved.isEmpty() && resolved == ip)
            index = k;
    }
    last = SenderMatch{true, ip, m_Prov, entry->Addr, m_resolvedHostsGeneration, index};
    return index;
}

void ctlTemper::ServSend(const QString& sData) {
    SendToServer(kMessagePrefix + sData);
}

void ctlTemper::SendVersionQuery() {
    if (!m_ProgId.isEmpty() && m_CheckVer && SendToServer(QStringLiteral("v") + m_ProgId))
        m_versionQueryOutstanding = true;
}

// --- Receiving -----------------------------------------------------------------------------

void ctlTemper::onDataArrival(int bytesTotal) {
    // The counter stops at its largest value: a flood that fills it must not leave the client
    // deaf to its own server until a restart.
    if (m_StatIn < std::numeric_limits<qint32>::max())
        ++m_StatIn;
    if (bytesTotal <= 0 || bytesTotal > kMaxReply)
        return;
    QString s;
    if (m_ws->GetData(s))
        return;
    // Servers answer from another socket, or late, after the rotation moved on: any port of any
    // of the entry's addresses is the server.
    const auto sender = senderAddressIndex(m_ws->RemoteHostIP());
    if (!sender)
        return;
    if (TimerLoaded(1))
        tmr(1)->setEnabled(false);
    if (ProviderEntry* entry = selectedEntry())
        entry->AddrIndex = static_cast<qint16>(*sender);
    if (s.startsWith(kMessagePrefix)) {
        emit ReceiveData(s.mid(kMessagePrefix.size()));
        return;
    }
    if (bytesTotal < 6) {
        handleVersionReply(s);
        return;
    }
    if (bytesTotal >= 18)
        handleReading(s);
}

void ctlTemper::handleVersionReply(const QString& s) {
    // Only the answer to our own query counts, so a flood of short datagrams cannot start the
    // notice program again and again.
    if (!m_versionQueryOutstanding)
        return;
    m_versionQueryOutstanding = false;
    const auto server = ParseVersionReply(s);
    if (!server)
        return;
    if (!IsNewerVersion(*server, Version{m_app.versionMajor, m_app.versionMinor}))
        return;
    // On the monotonic clock like the query itself, so that a clock set back cannot hold the
    // notice off for longer.
    const qint64 now = m_time.monotonicMs();
    if (m_dLastNotice && SecondsCrossed(*m_dLastNotice, now) < 3600)
        return; // a newer version is announced at most once an hour
    if (ShowVersionNotice(VersionText(*server)))
        m_dLastNotice = now;
}

void ctlTemper::handleReading(const QString& s) {
    const auto layout = FindReadingLayout(s);
    if (!layout)
        return;
    m_rawTemperPrev = m_rawTemper;
    const auto time = ParseReadingTime(s.left(layout->secondSpace));
    if (!time)
        return;
    // A reading without a number, or with one no format can show, is as malformed as a bad
    // date: its time does not replace the time of the reading on show.
    const auto t = ReadingTemperature(s.mid(layout->secondSpace + 1));
    if (!t)
        return;
    m_valTime = *time;
    m_rawTemper = *t;
    m_hasReading = true;
    if (m_Save2Reg)
        StoreReadingSoon();
    emit ReadingAccepted(m_valTime, m_rawTemper, m_TemperCor + m_rawTemper, m_ProvName);
    emit TemperReceive(m_TemperCor + m_rawTemper, m_valTime);
    const qint64 now = m_time.monotonicMs();
    if (!m_dLastVerQuery || SecondsCrossed(*m_dLastVerQuery, now) >= 3600) {
        m_dLastVerQuery = now;
        SendVersionQuery();
    }
}

void ctlTemper::onSocketError(ClientSocket::ErrorEvent& event) {
    event.cancelDisplay = true;
    if (m_binding) {
        if (!m_startFailure)
            m_startFailure = RaisedError{event.number, event.description, event.source};
        return;
    }
    if (m_rebinding)
        return; // the fresh socket failed as well: it stays closed, the next send tries again
    m_rebinding = true;
    m_ws->CloseSck();
    m_ws->Bind();
    m_rebinding = false;
}

// --- Polling -------------------------------------------------------------------------------

Timer& ctlTemper::loadTimer(int i, int interval) {
    unloadTimer(i);
    m_tmr[i] = m_time.createTimer();
    m_tmr[i]->setInterval(interval);
    m_tmr[i]->setEnabled(false);
    return *m_tmr[i];
}

void ctlTemper::unloadTimer(int i) {
    if (!m_tmr[i])
        return;
    m_tmr[i]->setEnabled(false);
    m_retired.push_back(std::move(m_tmr[i]));
}

void ctlTemper::dropRetiredTimers() {
    m_retired.clear();
}

RaisedError ctlTemper::BeginStart() {
    m_sAppFolder = withTrailingSlash(m_app.appFolder);
    const auto request = BuildRequest(m_strZapros);
    if (!request)
        return overflow(QStringLiteral("ctlTemper.BeginStart"));
    m_sRequest = *request;
    if (RaisedError e = m_ws->SetProtocol(1))
        return e;
    // A socket that cannot even be created is reported by the control through its Error event
    // during Bind; the user must see that failure as much as a refused bind.
    m_startFailure = RaisedError{};
    m_binding = true;
    RaisedError bound = m_ws->Bind();
    m_binding = false;
    if (!bound && m_startFailure) {
        bound = m_startFailure;
        m_ws->CloseSck();
    }
    if (RaisedError e = bound) {
        // 10013 is what a security policy's EACCES or EPERM becomes.
        if (e.number == 87 || e.number == 10013) {
            ShowMessageBox(tr("Какая-то программа защиты не даёт работать с сетью.\r\n"
                              "Возможно антивирус или фаервол.\r\n"
                              "Работа программы невозможна!"),
                           tr("Блокировано открытие порта..."), MessageIcon::Error);
        } else {
            ShowMessageBox(tr("Номер: %1\r\n%2").arg(QString::number(e.number), e.description),
                           tr("Ошибка загрузки формы..."), MessageIcon::Error);
        }
        return e;
    }
    loadTimer(1, 2000).setHandler([this] { replyTimeout(); });
    loadTimer(2, kTickMs).setHandler([this] { pulseTick(); });
    startPulseCount();
    m_clockJump.reset();
    Opros();
    tmr(0)->setEnabled(true);
    return {};
}

void ctlTemper::BeginStop() {
    StoreHeldReading();
    tmr(0)->setEnabled(false);
    m_pulseCounting = false;
    for (int i = 1; i <= 3; ++i)
        unloadTimer(i);
    m_ws->CloseSck();
}

void ctlTemper::Opros() {
    if (TimerLoaded(1) && tmr(1)->isEnabled())
        return; // a reply is awaited
    ProviderEntry* entry = selectedEntry();
    if (!entry)
        return;
    if (entry->AddrCount > 1 && TimerLoaded(1))
        tmr(1)->setEnabled(true);
    SendToServer(m_sRequest);
    m_dLastRequest = m_time.monotonicMs();
    armPollTimer();
}

void ctlTemper::TimeChanged() {
    m_clockJump.reset();
    if (tmr(0)->isEnabled())
        Opros();
}

// The poll timer is armed for the moment the period since the last request is full, instead of
// ticking every second to find that out: an idle label wakes once a poll, not once a second.
// The period is counted on the monotonic clock, so a clock set back never holds polls off.
void ctlTemper::armPollTimer() {
    qint64 delay = kTickMs;
    if (m_dLastRequest && m_OprosTime > 0)
        delay = *m_dLastRequest + qint64(m_OprosTime) * 1000 - m_time.monotonicMs();
    // Due already, and yet no request went out (a reply is still awaited): look again a second
    // later, as the tick did.
    if (delay <= 0)
        delay = kTickMs;
    tmr(0)->setInterval(timerDelay(delay));
}

void ctlTemper::pollTick() {
    dropRetiredTimers();
    const qint64 now = m_time.monotonicMs();
    if (!m_dLastRequest || now - *m_dLastRequest >= qint64(m_OprosTime) * 1000) {
        const std::optional<qint64> before = m_dLastRequest;
        Opros();
        if (m_dLastRequest != before)
            return; // sent, and armed for the next period
    }
    armPollTimer();
}

void ctlTemper::onWallClockJump(qint64 jumpMs) {
    // A wall clock that ran ahead means the computer slept (or the clock was set forward): the
    // reading on show is older than the polling period. One set back makes nothing older.
    if (jumpMs > 0 && tmr(0)->isEnabled())
        Opros();
}

void ctlTemper::replyTimeout() {
    dropRetiredTimers();
    tmr(1)->setEnabled(false);
    ProviderEntry* entry = selectedEntry();
    if (!entry)
        return;
    if (entry->AddrIndex < std::numeric_limits<qint16>::max())
        ++entry->AddrIndex;
    if (entry->AddrIndex <= entry->AddrCount - 1)
        Opros();
    else
        entry->AddrIndex = 0;
}

void ctlTemper::startPulseCount() {
    m_pulseCounting = true;
    m_pulseOrigin = m_time.monotonicMs();
    m_pulseSecondsSeen = 0;
    armPulseTimer();
}

void ctlTemper::catchUpPulseCount() {
    if (!m_pulseCounting)
        return;
    const qint64 seconds = (m_time.monotonicMs() - m_pulseOrigin) / 1000;
    const qint64 ticks = seconds - m_pulseSecondsSeen;
    if (ticks <= 0)
        return;
    m_pulseSecondsSeen = seconds;
    // Each second counts one while the pulse is on and starts the count again while it is off.
    if (!m_DifTimeEvent)
        m_nDifTick = 0;
    else
        m_nDifTick = static_cast<qint16>(
            std::min<qint64>(m_nDifTick + ticks, std::numeric_limits<qint16>::max()));
}

namespace {

const QMetaMethod& pulseSignal() {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ctlTemper::DifTimeSet);
    return signal;
}

} // namespace

bool ctlTemper::pulseHeard() const {
    return isSignalConnected(pulseSignal());
}

void ctlTemper::connectNotify(const QMetaMethod& signal) {
    if (signal == pulseSignal())
        catchUpUnheardPulses();
}

void ctlTemper::catchUpUnheardPulses() {
    if (!TimerLoaded(2) || !m_pulseCounting || tmr(2)->isEnabled())
        return;
    if (m_DifTimeEvent && m_DifTimePeriod >= 1 &&
        m_DifTimePeriod <= std::numeric_limits<qint16>::max()) {
        // Unheard, each pulse would have come after `period` seconds of the count and lasted
        // its length, the count starting again as it ended.
        const qint64 countMs = qint64(m_DifTimePeriod) * 1000;
        const qint64 cycleMs = countMs + std::clamp(m_DifTimeDlit, 1, 65535);
        const qint64 elapsed = m_time.monotonicMs() - m_pulseOrigin;
        if (elapsed >= countMs) {
            const qint64 cycles = elapsed / cycleMs;
            const qint64 into = elapsed - cycles * cycleMs;
            m_pulseOrigin += cycles * cycleMs;
            m_pulseSecondsSeen = 0;
            m_nDifTick = 0;
            if (into >= countMs) {
                // In the middle of one: it ends as it would have.
                m_pulseCounting = false;
                loadTimer(3, int(std::max<qint64>(1, cycleMs - into))).setHandler([this] {
                    pulseEnd();
                });
                tmr(3)->setEnabled(true);
                return;
            }
        }
    }
    catchUpPulseCount();
    armPulseTimer();
}

void ctlTemper::armPulseTimer() {
    if (!TimerLoaded(2))
        return;
    Timer& timer = *tmr(2);
    // With the pulse off, or a period the 16-bit count never reaches, no second brings one.
    if (!m_pulseCounting || !m_DifTimeEvent || !pulseHeard() ||
        m_DifTimePeriod > std::numeric_limits<qint16>::max()) {
        timer.setEnabled(false);
        return;
    }
    const qint64 dueSecond =
        m_pulseSecondsSeen + std::max<qint64>(1, qint64(m_DifTimePeriod) - m_nDifTick);
    timer.setInterval(timerDelay(m_pulseOrigin + dueSecond * 1000 - m_time.monotonicMs()));
    timer.setEnabled(true);
}

void ctlTemper::pulseTick() {
    dropRetiredTimers();
    catchUpPulseCount();
    if (m_DifTimeEvent && m_nDifTick >= m_DifTimePeriod) {
        m_pulseCounting = false;
        tmr(2)->setEnabled(false);
        // The timer facility counts whole milliseconds from 1 to 65535.
        loadTimer(3, std::clamp(m_DifTimeDlit, 1, 65535)).setHandler([this] { pulseEnd(); });
        emit DifTimeSet(true);
        if (TimerLoaded(3)) // the handler may have stopped polling
            tmr(3)->setEnabled(true);
        m_nDifTick = 0;
        return;
    }
    armPulseTimer();
}

void ctlTemper::pulseEnd() {
    if (TimerLoaded(3))
        unloadTimer(3);
    emit DifTimeSet(false);
    if (TimerLoaded(2))
        startPulseCount();
}

// --- Property store ------------------------------------------------------------------------

void ctlTemper::ReadProperties(const PropertyBag& bag) {
    auto text = [&](const char* key, const QString& def) {
        return bag.ReadProperty(QString::fromLatin1(key), def).toString();
    };
    auto number = [&](const char* key, int def) {
        bool ok = false;
        const int v = text(key, QString::number(def)).toInt(&ok);
        return ok ? v : def;
    };
    auto boolean = [&](const char* key, bool def) {
        const QString v = text(key, flag(def));
        return v.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || v.toInt() != 0;
    };
    catchUpPulseCount();
    // Stored directly: neither ShowProvider nor a new split of the address list.
    m_Prov = std::clamp(number("Prov", 0), -32768, 32767);
    const ProviderEntry* entry = selectedEntry();
    m_ProvName = text("ProvName", entry ? entry->Name : QString());
    m_ProvIP = text("ProvIP", m_ProvIP);
    m_CheckVer = boolean("CheckVer", true);
    m_OprosTime = number("OprosTime", 60);
    m_Save2Reg = boolean("Save2Reg", true);
    LoadReading();
    m_rawTemperPrev = m_rawTemper;
    m_DifTimeStr = AgeText(m_valTime, m_time.now());
    m_StatIn = number("StatIn", 0);
    m_StatOut = number("StatOut", 0);
    m_strZapros = text("strZapros", kDefaultZapros);
    m_ProgId = text("ProgId", QString());
    m_DifTimeEvent = boolean("DifTimeEvent", true);
    m_DifTimePeriod = number("DifTimePeriod", 15);
    m_DifTimeDlit = number("DifTimeDlit", 1000);
    m_DifTimeStr = text("DifTimeStr", QString());
    m_ProvCount = number("ProvCount", 2);
    armPulseTimer();
    if (tmr(0)->isEnabled())
        armPollTimer();
}

void ctlTemper::WriteProperties(PropertyBag& bag) const {
    auto put = [&](const char* key, const QString& value, const QString& def) {
        bag.WriteProperty(QString::fromLatin1(key), value, def);
    };
    const QString selectedName = m_Prov >= 0 && m_Prov < static_cast<int>(m_providers.size())
                                     ? m_providers[static_cast<size_t>(m_Prov)].Name
                                     : QString();
    put("Prov", QString::number(m_Prov), QStringLiteral("0"));
    put("ProvName", m_ProvName, selectedName);
    put("ProvIP", m_ProvIP, m_ProvIP);
    put("CheckVer", flag(m_CheckVer), flag(true));
    put("OprosTime", QString::number(m_OprosTime), QStringLiteral("60"));
    put("TemperCor", RegistryNumberText(m_TemperCor), QStringLiteral("0"));
    put("valTime", m_valTime.toString(QStringLiteral("dd.MM.yyyy hh:mm")), kDefaultTime);
    put("valTemper", RegistryNumberText(m_rawTemper), QStringLiteral("0"));
    put("valTemperPrev", RegistryNumberText(m_rawTemperPrev), QStringLiteral("0"));
    put("StatIn", QString::number(m_StatIn), QStringLiteral("0"));
    put("StatOut", QString::number(m_StatOut), QStringLiteral("0"));
    put("strZapros", m_strZapros, kDefaultZapros);
    put("ProgId", m_ProgId, QString());
    put("DifTimeEvent", flag(m_DifTimeEvent), flag(true));
    put("DifTimePeriod", QString::number(m_DifTimePeriod), QStringLiteral("15"));
    put("DifTimeDlit", QString::number(m_DifTimeDlit), QStringLiteral("1000"));
    put("DifTimeStr", m_DifTimeStr, QString());
    put("ProvCount", QString::number(m_ProvCount), QStringLiteral("2"));
    put("Save2Reg", flag(m_Save2Reg), flag(true));
}
