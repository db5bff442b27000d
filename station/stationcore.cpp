/*
 * Answers temperature polls over UDP on IPv4. A TemperatureSource wraps one function that yields a
 * reading or an error; the station passes what it reads to a ledger and replies from the reading
 * the ledger holds, so a failing source doesn't silence it at once. After a successful open(), the
 * caller runs serveOnce() repeatedly: each call sends one message that has come due or handles at
 * most one datagram, and returns a log line if something happened. The free functions parse sensor
 * text and datagrams and format replies without any state.
 */
#include "station/stationcore.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <numbers>

// The value is copied into the function, which outlives this call. Each reading is stamped with
// the moment of asking, so a fixed temperature never looks old.
TemperatureSource TemperatureSource::fixed(double value) {
    TemperatureSource s;
    s.m_read = [value](const QDateTime& now) {
        return SourceRead{StationReading{value, now.toUTC()}, {}};
    };
    return s;
}

namespace {

// Files under /sys (a w1_slave, an hwmon temp1_input) are made by the kernel as they are read;
// their time stamp is that of the device's creation, not of the value.
bool IsKernelSensorFile(const QString& path) {
    // The canonical path catches a link elsewhere that leads into /sys. It is empty when the file
    // doesn't exist, so the path as given is tested too, for a sensor that isn't there yet.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.startsWith(QStringLiteral("/sys/")) ||
           path.startsWith(QStringLiteral("/sys/"));
}

} // namespace

// Opens the file anew at each read, so a file that is missing now can start to work later, and a
// failure is returned as text for the log.
TemperatureSource TemperatureSource::file(const QString& path, double scale) {
    TemperatureSource s;
    // Asked once: the path is the station's for its whole run, and a poll need not walk it.
    const bool kernelFile = IsKernelSensorFile(path);
    s.m_read = [path, scale, kernelFile](const QDateTime& now) -> SourceRead {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {std::nullopt, QStringLiteral("cannot read %1: %2").arg(path, f.errorString())};
        const QDateTime modified = f.fileTime(QFileDevice::FileModificationTime);
        const auto value = ParseSensorText(f.read(4096));
        if (!value)
            return {std::nullopt, QStringLiteral("no temperature in %1").arg(path)};
        // An ordinary file's reading is as old as its last change, so a file that is no longer
        // updated shows its age. The scale is applied to the parsed number: 23125 with a scale of
        // 0.001 gives 23.125.
        const QDateTime observed = kernelFile || !modified.isValid() ? now : modified;
        return {StationReading{*value * scale, observed.toUTC()}, {}};
    };
    return s;
}

TemperatureSource TemperatureSource::simulated() {
    TemperatureSource s;
    s.m_read = [](const QDateTime& now) {
        return SourceRead{StationReading{SimulatedTemperature(now), now.toUTC()}, {}};
    };
    return s;
}

// For callers that need the number alone; the error text and the time of observation are dropped.
std::optional<double> TemperatureSource::read(const QDateTime& now) const {
    const SourceRead r = readAt(now);
    if (!r.reading)
        return std::nullopt;
    return r.reading->celsius;
}

SourceRead TemperatureSource::readAt(const QDateTime& now) const {
    // A source not made by one of the factories has no function to call; this turns it into an
    // ordinary error.
    if (!m_read)
        return {std::nullopt, QStringLiteral("no source")};
    return m_read(now);
}

std::optional<double> ParseSensorText(const QByteArray& content) {
    QByteArray text = content;
    // A 1-wire sensor's w1_slave ends with "... t=23125"; a plain file holds the number alone.
    const qsizetype t = text.lastIndexOf("t=");
    if (t >= 0) {
        // The first line's "YES" tells that the sensor's check sum was right.
        if (text.contains("crc=") && !text.contains("YES"))
            return std::nullopt;
        text = text.mid(t + 2);
    }
    text = text.trimmed();
    qsizetype end = 0;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                 text[end] == '-' || text[end] == '+' || text[end] == '.'))
        ++end;
    bool ok = false;
    const double value = text.left(end).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Depends on `now` alone, so the same time gives the same value. The yearly wave runs from -6 near
// day 20 to 18 half a year later, the daily one adds up to 4 either way and the drift up to 0.8.
// Day 20 at 03:00 gives -6 - 4 - 0.3, about -10.3.
double SimulatedTemperature(const QDateTime& now) {
    const double day = now.date().dayOfYear();
    const double hour = now.time().msecsSinceStartOfDay() / 3600000.0;
    constexpr double pi = std::numbers::pi;
    const double season = 6.0 - 12.0 * std::cos(2 * pi * (day - 20) / 365.25);
    const double daily = -4.0 * std::cos(2 * pi * (hour - 3) / 24.0); // coldest at 3, warmest 15
    const double drift = 0.8 * std::sin(2 * pi * hour / 5.3);         // passing clouds
    return season + daily + drift;
}

QByteArray FormatReading(const QDateTime& now, double temperature) {
    // 16 bytes of date and time, a space and the number: within 30 bytes up to 13 characters.
    const double t = std::clamp(temperature, -999.0, 9999.0);
    return now.toString(QStringLiteral("dd.MM.yyyy hh:mm")).toLatin1() + ' ' +
           QByteArray::number(t, 'f', 1);
}

StationRequest ClassifyRequest(const QByteArray& datagram) {
    StationRequest r;
    if (datagram.startsWith("dmc@")) {
        r.kind = StationRequest::Kind::Message;
        r.text = datagram.mid(4);
    } else if (datagram.startsWith("tx") && datagram.size() >= 3) {
        r.kind = StationRequest::Kind::Poll;
        // What lies between "tx" and the last byte is the code, and the last byte must equal the
        // sum of the code's bytes modulo 256. For "txA1r" the code is "A1", 65 + 49 = 114, which
        // is "r". Bytes are added as unsigned, or those above 127 would count as negative.
        r.code = datagram.mid(2, datagram.size() - 3);
        int sum = 0;
        for (const char c : r.code)
            sum += static_cast<unsigned char>(c);
        r.checkOk = static_cast<unsigned char>(datagram.back()) == sum % 256;
    } else if (datagram.startsWith("v")) {
        r.kind = StationRequest::Kind::VersionQuery;
        r.code = datagram.mid(1);
    }
    return r;
}

// Reads the four hexadecimal digits after the last underscore. "a_5132" gives "size<=70 shown
// clock; text colour, shadow texture, border hidden texture": 5 is binary 0101, so its upper two
// bits choose size 1, bit 1 is clear for shown and bit 0 is set for clock.
QString DescribeStateCode(const QByteArray& code) {
    const qsizetype tail = code.lastIndexOf('_');
    const QByteArray digits = tail >= 0 ? code.mid(tail + 1) : QByteArray();
    if (digits.size() != 4)
        return QStringLiteral("unknown state");
    bool ok[4];
    int d[4];
    for (int i = 0; i < 4; ++i)
        d[i] = QByteArray(1, digits[i]).toInt(&ok[i], 16);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3])
        return QStringLiteral("unknown state");
    static const char* sizes[] = {"size<=40", "size<=70", "size<=130", "size>130"};
    // Here a set bit 0 means visible, whereas in the first digit a set bit 1 means hidden.
    auto element = [](const char* name, int v) {
        return QString::fromLatin1(name) + ((v & 1) ? " " : " hidden ") +
               ((v & 2) ? "texture" : "colour");
    };
    return QString::fromLatin1(sizes[(d[0] >> 2) & 3]) + ((d[0] & 2) ? " hidden" : " shown") +
           ((d[0] & 1) ? " clock; " : " temp; ") + element("text", d[1]) + ", " +
           element("shadow", d[2]) + ", " + element("border", d[3]);
}

// Keeps foreign bytes from breaking up a log line: a newline becomes \x0a. The backslash is
// escaped as well, as \x5c, so that an escape can't be confused with text that was sent. `limit`
// counts input bytes; the result can be up to four times as long, plus the note on the full size.
QString Printable(const QByteArray& bytes, int limit) {
    QString out;
    for (qsizetype i = 0; i < bytes.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out += QChar(c);
        else
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QChar(u'0'));
    }
    if (bytes.size() > limit)
        out += QStringLiteral("... (%1 bytes)").arg(bytes.size());
    return out;
}

Station::Station(Options options) : m_options(std::move(options)) {
    // The due times of pending messages are milliseconds on this clock, so it has to run before
    // the first one is queued.
    m_clock.start();
}

Station::~Station() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Station::open(QString* error) {
    // The error text is built before the socket is closed, because close() may change errno.
    // Setting m_fd to -1 then keeps the destructor from closing it again and makes serveOnce()
    // return nothing.
    auto fail = [&](const QString& what) {
        if (error)
            *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return false;
    };
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return fail(QStringLiteral("socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_options.port));
    // inet_pton accepts numeric addresses only, so this one name is translated by hand; other host
    // names fail.
    const QByteArray host = m_options.host == QStringLiteral("localhost")
                                ? QByteArray("127.0.0.1")
                                : m_options.host.toLatin1();
    if (inet_pton(AF_INET, host.constData(), &address.sin_addr) != 1) {
        // inet_pton reports a malformed address by its result and leaves errno alone, so a fitting
        // code is set for the message.
        errno = EINVAL;
        return fail(QStringLiteral("address ") + m_options.host);
    }
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail(QStringLiteral("bind %1:%2").arg(m_options.host).arg(m_options.port));
    // With port 0 the system chooses the port, and the bound address has to be read back to learn
    // it.
    socklen_t length = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    return true;
}

bool Station::sendTo(const QByteArray& bytes, const void* address, unsigned length) {
    return ::sendto(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0,
                    static_cast<const sockaddr*>(address), length) == bytes.size();
}

void Station::setSource(TemperatureSource source) {
    m_options.source = std::move(source);
    // A fresh ledger keeps the old source's last reading from being sent as if it came from the
    // new one. Polls go unanswered until the new ledger holds a reading.
    m_ledger = ReadingLedger();
}

// The front message is the earliest, since each is appended with the same delay on a clock that
// moves forward. An overdue one gives 0, not a negative wait.
std::optional<qint64> Station::msUntilNextMessage() const {
    if (m_pending.isEmpty())
        return std::nullopt;
    return std::max<qint64>(0, m_pending.front().due - m_clock.elapsed());
}

std::optional<QString> Station::serveOnce(int timeoutMs) {
    if (m_fd < 0)
        return std::nullopt;
    const qint64 start = m_clock.elapsed();
    // Due messages go before the socket, so steady polling can't hold them back. The entry leaves
    // the queue before it is sent, hence one attempt for each.
    if (!m_pending.isEmpty() && m_pending.front().due <= start) {
        const PendingMessage m = m_pending.takeFirst();
        m_lastWasRequest = false;
        sendTo("dmc@" + m_options.message, m.address.constData(),
               static_cast<unsigned>(m.address.size()));
        return m_options.now().toString(QStringLiteral("hh:mm:ss ")) +
               QString::fromLatin1(m.client) + QStringLiteral(" <- message \"dmc@") +
               Printable(m_options.message) + u'"';
    }
    int wait = timeoutMs;
    // Wakes up in time for the next message: with a timeout of 1000 and a message due in 300 ms,
    // it waits 300.
    if (!m_pending.isEmpty())
        wait = static_cast<int>(std::min<qint64>(wait, m_pending.front().due - start));
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, wait) <= 0) {
        // The wait may have ended because a message came due. The inner call then finds it at the
        // front and returns from the first branch, so the recursion goes one level deep.
        if (!m_pending.isEmpty() && m_pending.front().due <= m_clock.elapsed())
            return serveOnce(0);
        return std::nullopt;
    }
    // One receive buffer for the station's life: a burst of polls would otherwise clear 64 kB
    // for every datagram of a few bytes.
    if (m_receive.isEmpty())
        m_receive.resize(65536);
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    const ssize_t n = ::recvfrom(m_fd, m_receive.data(), static_cast<size_t>(m_receive.size()), 0,
                                 reinterpret_cast<sockaddr*>(&peer), &peerLength);
    if (n < 0)
        return std::nullopt;
    // Copies just the n bytes received, as the shared buffer may still hold the tail of an
    // earlier, longer datagram. An empty datagram is valid and ends up as Unknown.
    const QByteArray buffer(m_receive.constData(), static_cast<qsizetype>(n));
    m_lastWasRequest = true;
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
    // Address and port together identify a client, so the same machine polling from another port
    // counts as a new one and is greeted again.
    const QByteArray client = QByteArray(ip) + ':' + QByteArray::number(ntohs(peer.sin_port));
    const QDateTime now = m_options.now();
    QString line = now.toString(QStringLiteral("hh:mm:ss ")) + QString::fromLatin1(client) + u' ';

    const StationRequest request = ClassifyRequest(buffer);
    switch (request.kind) {
    case StationRequest::Kind::Poll: {
        line += QStringLiteral("poll ") + Printable(request.code);
        if (!request.checkOk) {
            line += QStringLiteral(" [bad check byte, not answered]");
            break;
        }
        line += QStringLiteral(" (") + DescribeStateCode(request.code) + u')';
        // A source that isn't polled is not read here; the reply then rests on what the ledger
        // already holds.
        if (m_options.source.isPolled()) {
            const SourceRead read = m_options.source.readAt(now);
            if (!read.reading)
                m_ledger.fail(read.error, now);
            // The test for a missing reading comes first, so offer() never gets an empty one. Both
            // a failed read and a refused reading only add the ledger's error to the log line; the
            // reply below still uses the reading it holds.
            if (!read.reading || !m_ledger.offer(*read.reading, now))
                line += QStringLiteral(" [") + m_ledger.lastError() + u']';
        }
        const auto& last = m_ledger.last();
        if (!last) {
            line += QStringLiteral(" -> no good reading yet, not answered");
            break;
        }
        // The observation's own time, so that a reading kept while the source fails looks as
        // old as it is.
        const QByteArray reading = FormatReading(last->observed.toLocalTime(), last->celsius);
        sendTo(reading, &peer, peerLength);
        line += QStringLiteral(" -> \"") + QString::fromLatin1(reading) + u'"';
        // Each client gets the message once, messageDelayMs after its first answered poll. The
        // peer's address is copied as raw bytes, because `peer` is gone by the time the message is
        // sent.
        if (!m_options.message.isEmpty() && !m_greeted.contains(client)) {
            m_greeted.append(client);
            m_pending.append({client,
                              QByteArray(reinterpret_cast<const char*>(&peer),
                                         static_cast<qsizetype>(peerLength)),
                              m_clock.elapsed() + m_options.messageDelayMs});
        }
        break;
    }
    case StationRequest::Kind::VersionQuery:
        sendTo(m_options.version, &peer, peerLength);
        line += QStringLiteral("version query ") + Printable(request.code) +
                QStringLiteral(" -> \"") + Printable(m_options.version) + u'"';
        break;
    case StationRequest::Kind::Message:
        // Logged and not answered.
        line += QStringLiteral("message \"") + Printable(request.text) + u'"';
        break;
    case StationRequest::Kind::Unknown:
        line += QStringLiteral("unknown datagram \"") + Printable(buffer, 64) + u'"';
        break;
    }
    return line;
}
