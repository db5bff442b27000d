#pragma once

#include "client/clientsocket.h"
#include "platform/appinfo.h"
#include "platform/clockjump.h"
#include "platform/propertybag.h"
#include "platform/raisederror.h"
#include "platform/timesource.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/// One server of the client's table.
struct ProviderEntry {
    QString Name;
    qint16 AddrCount = 0;
    QStringList Addr;
    qint16 AddrIndex = 0;
};

/// Looks a server host up to a dotted IPv4 address (LookupServerAddress in the program).
using ServerAddressLookup = std::function<std::optional<QString>(const QString& host)>;
/// Starts a program with an argument vector, without a shell and without waiting.
using ProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;

/// The temperature client: polls the temperature server over UDP, parses its replies, keeps the
/// last reading (also in the user's registry) and reports it by events.
///
/// Replies are taken from any of the selected entry's addresses, from any port, and a reply from
/// one of them makes it the current address; a datagram from anywhere else is counted in StatIn
/// and dropped, so nobody else on the network can set the reading, announce a version or ask for
/// the template. A version reply counts only while a version query awaits its answer.
class ctlTemper : public QObject {
    Q_OBJECT
public:
    /// The client owns its socket; `time` gives "now" and the timers; `app` the program folder
    /// and the running version.
    ctlTemper(std::unique_ptr<ClientSocket> socket, TimeSource& time, AppInfo app,
              QObject* parent = nullptr);
    ~ctlTemper() override;

    /// Replaces the server address lookup used for sends (tests use one without DNS).
    void setServerAddressLookup(ServerAddressLookup lookup) {
        m_lookupServerAddress = std::move(lookup);
    }
    /// Replaces the way the version notice program is started.
    void setProgramStarter(ProgramStarter starter) { m_start = std::move(starter); }
    /// While the host is being designed refused assignments raise 387 instead of 382.
    void setHostDesigning(bool designing) { m_designing = designing; }

    // Properties. Setters that can be refused answer the raised error.
    int Prov() const { return m_Prov; }
    RaisedError setProv(int index);
    QString ProvName() const { return m_ProvName; }
    RaisedError setProvName(const QString& name);
    QString ProvIP() const { return m_ProvIP; }
    void setProvIP(const QString& list);
    int ProvCount() const { return m_ProvCount; }
    RaisedError setProvCount(int count);
    bool CheckVer() const { return m_CheckVer; }
    void setCheckVer(bool on) { m_CheckVer = on; }
    int OprosTime() const { return m_OprosTime; }
    void setOprosTime(int seconds);
    double TemperCor() const { return m_TemperCor; }
    /// Stores the correction and writes it to the registry at once.
    void setTemperCor(double correction);
    QDateTime valTime() const { return m_valTime; }
    void setValTime(const QDateTime& time) {
        m_valTime = time;
        m_hasReading = true;
    }
    /// Whether a reading was ever received: stored in the registry by an earlier run, or heard
    /// in this one. Until then valTemper and valTime are placeholders nobody measured.
    bool hasReading() const { return m_hasReading; }
    /// The raw temperature plus TemperCor; assigning stores the raw value.
    double valTemper() const { return m_rawTemper + m_TemperCor; }
    void setValTemper(double raw) { m_rawTemper = raw; }
    double valTemperPrev() const { return m_rawTemperPrev + m_TemperCor; }
    void setValTemperPrev(double raw) { m_rawTemperPrev = raw; }
    qint32 StatIn() const { return m_StatIn; }
    void setStatIn(qint32 n) { m_StatIn = n; }
    qint32 StatOut() const { return m_StatOut; }
    void setStatOut(qint32 n) { m_StatOut = n; }
    QString ProgId() const { return m_ProgId; }
    /// Keeps only the last character of the text; a text ending in "=" is ignored.
    void setProgId(const QString& text);
    bool Save2Reg() const { return m_Save2Reg; }
    void setSave2Reg(bool on) { m_Save2Reg = on; }
    QString strZapros() const { return m_strZapros; }
    /// Stores the client-state code ("Wuxo" for an empty text) and rebuilds the request; raises
    /// an overflow when the check sum does not fit (the code is stored all the same).
    RaisedError setStrZapros(const QString& code);
    bool DifTimeEvent() const { return m_DifTimeEvent; }
    void setDifTimeEvent(bool on);
    int DifTimePeriod() const { return m_DifTimePeriod; }
    void setDifTimePeriod(int seconds);
    int DifTimeDlit() const { return m_DifTimeDlit; }
    void setDifTimeDlit(int ms) { m_DifTimeDlit = ms; }
    /// The age text of valTime, recomputed on every read.
    QString DifTimeStr();
    RaisedError setDifTimeStr(const QString& text);

    /// Sends "dmc@" + text to the server at once.
    void ServSend(const QString& sData);
    /// Sends one poll request now unless a reply is awaited.
    void Opros();
    /// The computer resumed from sleep: the reading on show may be old, so a poll goes out at
    /// once (unless a reply is awaited) instead of at the next period. The client hears of a
    /// sleep or a clock set forward by itself, from the wall-clock watch of its time source;
    /// this is the system's word for it.
    void TimeChanged();
    /// Opens the socket and starts polling. A failing bind shows its message box and is raised.
    RaisedError BeginStart();
    /// Stops polling and closes the socket; a reading held back from the registry is stored.
    void BeginStop();
    /// Writes the newest reading to the registry now if one is held back (readings are stored
    /// at most once every 10 seconds); the program calls it as it ends.
    void StoreHeldReading();

    /// Replaces the address list of table entry `index` (a configured server), as assigning
    /// ProvIP does for the selected one.
    void overrideProviderAddresses(int index, const QString& list);
    /// The server table, for display and tests.
    const std::vector<ProviderEntry>& providers() const { return m_providers; }
    /// The request datagram built last.
    QString request() const { return m_sRequest; }

    /// The component's own persistence through the host's property store.
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

signals:
    /// A reading arrived: its temperature with TemperCor added, and its time.
    void TemperReceive(double t, const QDateTime& d);
    /// A reading was accepted, just before TemperReceive: its time, the value as received, the
    /// value with TemperCor added and the name of the server entry it came from (the history).
    void ReadingAccepted(const QDateTime& time, double raw, double shown, const QString& server);
    /// The pulse: true when it begins, false when it ends.
    void DifTimeSet(bool dTime);
    /// A server message without its "dmc@" prefix.
    void ReceiveData(const QString& sData);

protected:
    /// The first handler of DifTimeSet brings the pulse in: with none, nothing would hear it,
    /// and its timers would wake the program every few seconds for nobody.
    void connectNotify(const QMetaMethod& signal) override;

private:
    void BuildProviderTable();
    RaisedError ShowProvider();
    void SplitProvIP();
    ProviderEntry* selectedEntry();
    void LoadReading();
    void SaveReading();
    /// SaveReading now, or, when the last store was less than 10 s ago, once that time is up.
    void StoreReadingSoon();
    /// Answers whether the datagram was handed to the socket.
    bool SendToServer(const QString& text);
    /// The index of the selected entry's address that `ip` is, if any.
    std::optional<int> senderAddressIndex(const QString& ip) const;
    void SendVersionQuery();
    /// Answers whether the notice program was there to start.
    bool ShowVersionNotice(const QString& ver);
    void onDataArrival(int bytesTotal);
    void onSocketError(ClientSocket::ErrorEvent& event);
    void handleVersionReply(const QString& s);
    void handleReading(const QString& s);
    void pollTick();
    /// Arms the poll timer for the moment the next poll is due.
    void armPollTimer();
    void onWallClockJump(qint64 jumpMs);
    void replyTimeout();
    void pulseTick();
    void pulseEnd();
    /// Starts the second count of the pulse from now (the timer of the count enabled).
    void startPulseCount();
    /// Counts the seconds of the pulse count that have passed since it was last brought up to
    /// date, as a tick each second would have.
    void catchUpPulseCount();
    /// Arms the count's timer for the second on which the pulse is due, if one can be and
    /// anything hears it.
    void armPulseTimer();
    bool pulseHeard() const;
    /// Moves the count on by the pulses that fell due while nothing heard them, as if each had
    /// come and gone, and arms the timer of the one going on or the next.
    void catchUpUnheardPulses();
    Timer* tmr(int i) { return m_tmr[i].get(); }
    bool TimerLoaded(int i) const { return m_tmr[i] != nullptr; }
    Timer& loadTimer(int i, int interval);
    void unloadTimer(int i);
    void dropRetiredTimers();
    RaisedError refusedAssignment(const QString& property) const;

    std::unique_ptr<ClientSocket> m_ws;
    TimeSource& m_time;
    AppInfo m_app;
    ServerAddressLookup m_lookupServerAddress;
    ProgramStarter m_start;
    bool m_designing = false;

    std::vector<ProviderEntry> m_providers;
    int m_Prov = 0;
    QString m_ProvName;
    QString m_ProvIP;
    int m_ProvCount = 2;
    bool m_CheckVer = true;
    int m_OprosTime = 60;
    double m_TemperCor = 0;
    QDateTime m_valTime;
    double m_rawTemper = 0;
    double m_rawTemperPrev = 0;
    bool m_hasReading = false;
    qint32 m_StatIn = 0;
    qint32 m_StatOut = 0;
    QString m_ProgId;
    bool m_Save2Reg = true;
    QString m_strZapros = QStringLiteral("Wuxo");
    bool m_DifTimeEvent = true;
    int m_DifTimePeriod = 15;
    int m_DifTimeDlit = 1000;
    QString m_DifTimeStr;

    QString m_sRequest;
    QString m_sAppFolder;
    // Monotonic milliseconds of the last poll request and version query: the polling period
    // and the hourly query keep their pace whatever the wall clock does.
    std::optional<qint64> m_dLastRequest;
    std::optional<qint64> m_dLastVerQuery;
    ClockJumpDetector m_clockJump;
    qint16 m_nDifTick = 0;
    // The pulse's second count, `tmr(2)`, ticks in principle once a second from the moment it was
    // enabled; its timer is armed only for the second on which the pulse falls due, and the
    // seconds in between are counted when something asks (a property change, the tick itself).
    bool m_pulseCounting = false;
    qint64 m_pulseOrigin = 0;      // monotonic ms at which the count was enabled
    qint64 m_pulseSecondsSeen = 0; // seconds of the count already counted

    // Host names of the table resolved when a datagram went to them, so that a reply can be
    // matched to its address without a lookup on every arrival.
    QHash<QString, QString> m_resolvedHosts;
    quint64 m_resolvedHostsGeneration = 0; // counts changes of m_resolvedHosts
    // The last sender matched against the selected entry and the answer, valid while the entry,
    // its addresses and their resolutions stay: a flood from one stranger is refused without
    // parsing the address table for every datagram.
    struct SenderMatch {
        bool valid = false;
        QString ip;
        int prov = -1;
        QStringList addresses;
        quint64 resolvedHostsGeneration = 0;
        std::optional<int> index;
    };
    mutable SenderMatch m_lastSenderMatch;
    bool m_versionQueryOutstanding = false;
    // Set while BeginStart binds, and while the Error handler binds a fresh socket.
    bool m_binding = false;
    bool m_rebinding = false;
    RaisedError m_startFailure;
    std::optional<qint64> m_dLastNotice;       // monotonic ms of the last notice started
    std::optional<qint64> m_dLastReadingStore; // monotonic ms of the last reading stored
    bool m_readingHeld = false;                // a reading waits for its store
    std::unique_ptr<Timer> m_storeTimer;

    std::array<std::unique_ptr<Timer>, 4> m_tmr;
    // Timers removed from inside a tick live until the next tick of another timer, so that no
    // timer is destroyed while it is firing.
    std::vector<std::unique_ptr<Timer>> m_retired;
};

/// The built-in server list of entry 0 ("Интернет"), a build setting.
QString BuiltInInternetServers();

/// Number texts of the registry: written with the user's decimal separator, read with "." or ",".
QString RegistryNumberText(double value);
std::optional<double> RegistryNumber(const QString& text);
