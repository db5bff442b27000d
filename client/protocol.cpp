/*
 * Builds the request datagram sent to the temperature server and parses the texts that come back
 * or are configured: readings, version replies and server addresses. A reading is first split at
 * its two spaces, then the date part and the number part go through separate parsers, and both
 * must succeed. Text that a parser refuses comes back as an empty optional, so callers must test
 * the result before using it. Versions and ages are also turned into display text here. Nothing is
 * kept between calls, so the functions can be called in any order.
 */
#include "client/protocol.h"

#include "platform/cp1251.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Accepts ASCII digits only, unlike QChar::isDigit, so subtracting '0' from an accepted character
// gives 0 to 9.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Reads 1 or 2 (or exactly `exact`) digits at `pos`; advances `pos`.
std::optional<int> readNumber(const QString& s, qsizetype& pos, int minDigits, int maxDigits) {
    int value = 0;
    int digits = 0;
    // Stops after maxDigits and leaves further digits unread. In "123." a two-digit field takes
    // 12, and the caller's check for the dot then fails on the 3.
    while (pos < s.size() && digits < maxDigits && isDigit(s[pos])) {
        value = value * 10 + (s[pos].unicode() - '0');
        ++pos;
        ++digits;
    }
    if (digits < minDigits)
        return std::nullopt;
    return value;
}

// Moves `pos` only on a match, so a failed call can also serve as a test for an optional part.
bool expect(const QString& s, qsizetype& pos, QChar c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// A 16-bit signed integer as the forms runtime converts a text: blanks around it, a sign, digits.
std::optional<int> shortInteger(QStringView text) {
    const QString t = text.toString().trimmed();
    qsizetype pos = 0;
    bool negative = false;
    if (pos < t.size() && (t[pos] == u'+' || t[pos] == u'-')) {
        negative = t[pos] == u'-';
        ++pos;
    }
    if (pos == t.size())
        return std::nullopt;
    long value = 0;
    for (; pos < t.size(); ++pos) {
        if (!isDigit(t[pos]))
            return std::nullopt;
        value = value * 10 + (t[pos].unicode() - '0');
        // Checked after each digit, so `value` cannot overflow on a long text. 32768 passes here
        // because -32768 is valid; the range check after the sign is applied refuses +32768.
        if (value > 32768)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < -32768 || value > 32767)
        return std::nullopt;
    return static_cast<int>(value);
}

// The local wall-clock time as a plain count of milliseconds, without time-zone shifts.
qint64 wallClockMs(const QDateTime& t) {
    // Labels the local date and time as UTC without converting them, so a daylight-saving change
    // between two times doesn't alter their difference.
    return QDateTime(t.date(), t.time(), Qt::UTC).toMSecsSinceEpoch();
}

// Rounds towards minus infinity, where C++ division rounds towards zero: -1 by 60000 gives -1, not
// 0. Without this the units just before and just after zero would merge into one.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

// Sums the Windows-1251 bytes of the code and turns the sum modulo 256 back into one character.
// "Wuxo" gives 87 + 117 + 120 + 111 = 435, so byte 179. A sum above 32767 yields no character.
std::optional<QChar> CheckChar(const QString& code) {
    const QByteArray bytes = toCp1251(code);
    int sum = 0;
    for (const char b : bytes) {
        sum += static_cast<unsigned char>(b);
        if (sum > 32767)
            return std::nullopt;
    }
    return fromCp1251(QByteArray(1, static_cast<char>(sum % 256))).front();
}

std::optional<QString> BuildRequest(const QString& code) {
    const auto check = CheckChar(code);
    if (!check)
        return std::nullopt;
    // The check character covers the code alone, not the "tx" prefix.
    return QStringLiteral("tx") + code + *check;
}

std::optional<QDateTime> ParseReadingTime(const QString& text) {
    qsizetype pos = 0;
    const auto day = readNumber(text, pos, 1, 2);
    if (!day || !expect(text, pos, u'.'))
        return std::nullopt;
    const auto month = readNumber(text, pos, 1, 2);
    if (!month || !expect(text, pos, u'.'))
        return std::nullopt;
    const auto year = readNumber(text, pos, 4, 4);
    if (!year || !expect(text, pos, u' '))
        return std::nullopt;
    const auto hour = readNumber(text, pos, 1, 2);
    if (!hour || !expect(text, pos, u':'))
        return std::nullopt;
    const auto minute = readNumber(text, pos, 2, 2);
    if (!minute)
        return std::nullopt;
    int second = 0;
    // Seconds are optional, but once a colon follows the minutes two digits must come after it.
    if (expect(text, pos, u':')) {
        const auto s = readNumber(text, pos, 2, 2);
        if (!s)
            return std::nullopt;
        second = *s;
    }
    // The whole text must be used up, so trailing characters, even a blank, refuse it.
    if (pos != text.size())
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid() || *hour > 23 || *minute > 59 || second > 59)
        return std::nullopt;
    return QDateTime(date, QTime(*hour, *minute, second));
}

namespace {

// ValNumber's scan; `sawDigits` tells a text without a number from one that reads 0.
std::optional<double> scanValNumber(const QString& text, bool& sawDigits) {
    std::string mantissa;
    std::string exponent;
    bool negativeExponent = false;
    qsizetype pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t' || text[pos] == u'\n'))
            ++pos;
    };
    skipBlanks();
    // A plus sign is dropped because std::from_chars doesn't accept a leading one.
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        if (text[pos] == u'-')
            mantissa += '-';
        ++pos;
    }
    bool digits = false;
    bool point = false;
    for (;;) {
        skipBlanks();
        if (pos >= text.size())
            break;
        const QChar c = text[pos];
        if (isDigit(c)) {
            mantissa += static_cast<char>(c.unicode());
            digits = true;
        } else if (c == u'.' && !point) {
            mantissa += '.';
            point = true;
        } else {
            break;
        }
        ++pos;
    }
    sawDigits = digits;
    if (!digits)
        return 0.0;
    if (pos < text.size() &&
        (text[pos] == u'e' || text[pos] == u'E' || text[pos] == u'd' || text[pos] == u'D')) {
        ++pos;
        skipBlanks();
        if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
            negativeExponent = text[pos] == u'-';
            ++pos;
        }
        for (;;) {
            skipBlanks();
            if (pos >= text.size() || !isDigit(text[pos]))
                break;
            exponent += static_cast<char>(text[pos].unicode());
            ++pos;
        }
    }
    std::string number = mantissa;
    // An exponent letter without digits after it is left out, so "12e" reads as 12.
    if (!exponent.empty())
        number += (negativeExponent ? "e-" : "e") + exponent;
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large is an overflow.
        if (negativeExponent)
            return 0.0;
        return std::nullopt;
    }
    if (ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// Drops the digit flag, so a text without a number reads as 0 here, whereas ReadingTemperature
// refuses it.
std::optional<double> ValNumber(const QString& text) {
    bool sawDigits = false;
    return scanValNumber(text, sawDigits);
}

bool IsShowableTemperature(double t) {
    return std::isfinite(t) && std::fabs(t) < kReadingMagnitudeLimit;
}

std::optional<double> ReadingTemperature(const QString& text) {
    // A server that sends the date and no number has no reading to give: 0 would be shown and
    // stored as if it had been measured.
    bool sawDigits = false;
    const auto t = scanValNumber(text, sawDigits);
    if (!t || !sawDigits || !IsShowableTemperature(*t))
        return std::nullopt;
    return t;
}

// Adding 1 turns the indexes into one-based positions. The first space must be at index 10 or
// later, after a full dd.mm.yyyy, and the second at 16 or later, after hh:mm. In "05.03.2024 07:05
// 12.5" they are at 10 and 16.
std::optional<ReadingLayout> FindReadingLayout(const QString& datagram) {
    const qsizetype p1 = datagram.indexOf(u' ');
    if (p1 < 0 || p1 + 1 < 11)
        return std::nullopt;
    const qsizetype p2 = datagram.indexOf(u' ', p1 + 1);
    if (p2 < 0 || p2 + 1 < 17)
        return std::nullopt;
    return ReadingLayout{p1, p2};
}

std::optional<Reading> ParseReading(const QString& datagram) {
    const auto layout = FindReadingLayout(datagram);
    if (!layout)
        return std::nullopt;
    const auto time = ParseReadingTime(datagram.left(layout->secondSpace));
    if (!time)
        return std::nullopt;
    const auto t = ReadingTemperature(datagram.mid(layout->secondSpace + 1));
    if (!t)
        return std::nullopt;
    return Reading{*time, *t};
}

// Reads the parts on either side of the separator as two integers, so "1.05" and "1.5" both give
// major 1, minor 5, while "1.50" gives minor 50. Only the first dot becomes a comma; a second
// separator refuses the reply.
std::optional<Version> ParseVersionReply(const QString& reply) {
    QString s = reply;
    const qsizetype dot = s.indexOf(u'.');
    if (dot >= 0)
        s[dot] = u',';

    // A decimal number: blanks around it, an optional sign, digits with at most one comma.
    const QString t = s.trimmed();
    qsizetype pos = 0;
    if (pos < t.size() && (t[pos] == u'+' || t[pos] == u'-'))
        ++pos;
    bool anyDigit = false;
    bool comma = false;
    bool fraction = false; // a non-zero digit after the comma
    for (; pos < t.size(); ++pos) {
        if (isDigit(t[pos])) {
            anyDigit = true;
            if (comma && t[pos] != u'0')
                fraction = true;
        } else if (t[pos] == u',' && !comma) {
            comma = true;
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit)
        return std::nullopt;

    // With only zeros or nothing after the comma the minor is 0, so "3", "3," and "3.00" all give
    // {3, 0}.
    if (!fraction) {
        const QString whole = comma ? t.left(t.indexOf(u',')) : t;
        // "0,0" and ",0" have no digits before the comma: the value is 0.
        if (whole.isEmpty() || whole == u'+' || whole == u'-')
            return Version{0, 0};
        const auto major = shortInteger(whole);
        if (!major)
            return std::nullopt;
        return Version{*major, 0};
    }
    const qsizetype p = s.indexOf(u',');
    // A comma in first place leaves no major part, so ",5" is refused although ",0" was accepted
    // above.
    if (p + 1 < 2)
        return std::nullopt;
    const auto major = shortInteger(QStringView(s).left(p));
    const auto minor = shortInteger(QStringView(s).mid(p + 1));
    if (!major || !minor)
        return std::nullopt;
    return Version{*major, *minor};
}

// Pads a one-digit minor, so {1, 5} becomes "1,05" and stays distinct from {1, 50}, "1,50".
QString VersionText(const Version& v) {
    return QString::number(v.major) + u',' +
           (v.minor >= 0 && v.minor < 10 ? QStringLiteral("0") : QString()) +
           QString::number(v.minor);
}

// Compares the padded texts as decimal numbers: {1, 10} is newer than {1, 5} because 1.10 > 1.05.
// The padding makes this hold for minors up to 99.
bool IsNewerVersion(const Version& server, const Version& local) {
    auto value = [](const Version& v) {
        const std::string text = VersionText(v).replace(u',', u'.').toStdString();
        double d = 0;
        std::from_chars(text.data(), text.data() + text.size(), d);
        return d;
    };
    return value(server) > value(local);
}

// Counts unit boundaries passed, not full units elapsed: with 60000, from 10:00:59 to 10:01:00 is
// 1, and from 10:01:00 to 10:01:59 is 0. The result is negative when `to` lies in an earlier unit;
// `unitMs` must not be zero.
qint64 BoundariesCrossed(const QDateTime& from, const QDateTime& to, qint64 unitMs) {
    return floorDiv(wallClockMs(to), unitMs) - floorDiv(wallClockMs(from), unitMs);
}

// Splits the minutes into days, hours and minutes: 1505 gives "1д. 1:05". When `then` is later
// than `now` the remainders turn negative, so -5 minutes gives "0:-05"; days are shown only when
// positive.
QString AgeText(const QDateTime& then, const QDateTime& now) {
    qint64 wide = BoundariesCrossed(then, now, 60000);
    wide = std::clamp<qint64>(wide, std::numeric_limits<qint32>::min(),
                              std::numeric_limits<qint32>::max());
    const qint32 n = static_cast<qint32>(wide);
    const qint32 days = n / 1440;
    const qint32 hours = (n / 60) % 24;
    const qint32 minutes = n % 60;
    QString text;
    if (days > 0)
        text = QString::number(days) + QStringLiteral("д. ");
    text += QString::number(hours) + u':';
    if (minutes >= 0)
        text += QString::number(minutes).rightJustified(2, u'0');
    else
        text += u'-' + QString::number(-minutes).rightJustified(2, u'0');
    return text;
}

std::optional<ServerAddress> ParseServerAddress(const QString& item) {
    // The last colon separates the port; without one the whole item is the host and kServerPort
    // applies.
    const qsizetype colon = item.lastIndexOf(u':');
    if (colon < 0)
        return item.isEmpty() ? std::nullopt : std::optional(ServerAddress{item, kServerPort});
    const QString host = item.left(colon);
    const QString portText = item.mid(colon + 1);
    // Five digits at most keep `port` at 99999 or below, well within int, before the range check.
    if (host.isEmpty() || portText.isEmpty() || portText.size() > 5)
        return std::nullopt;
    int port = 0;
    for (const QChar c : portText) {
        if (!isDigit(c))
            return std::nullopt;
        port = port * 10 + (c.unicode() - '0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return ServerAddress{host, port};
}
