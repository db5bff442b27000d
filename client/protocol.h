#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The pure pieces of the exchange with the temperature server: request text, reply parsers,
// version arithmetic and the age text. Texts here are 8-bit wire texts held one character per
// byte (Windows-1251), so lengths and positions are byte counts.

/// The check character of a poll request: the sum of the 8-bit codes of `code` in a 16-bit signed
/// accumulator, modulo 256. Nothing when the sum overflows 32767.
std::optional<QChar> CheckChar(const QString& code);

/// The complete poll request "tx" + code + check character, or nothing on overflow.
std::optional<QString> BuildRequest(const QString& code);

/// A reading's date and time, day first: d.m.yyyy h:nn or d.m.yyyy h:nn:ss (one or two digits
/// for day, month and hour). Nothing for anything else, impossible dates and times included.
std::optional<QDateTime> ParseReadingTime(const QString& text);

/// The leading number of a text as the forms runtime's Val reads it: "." is the decimal point
/// whatever the locale, blanks, tabs and line feeds are skipped anywhere, an optional exponent
/// (E or D) follows, reading stops at the first character that does not fit, and no number
/// gives 0. Nothing when the value does not fit in a double.
std::optional<double> ValNumber(const QString& text);

/// The largest magnitude a reading may have: every temperature format shows it, and its digits
/// fit the label and the tray icon. Anything at or beyond it is a broken or hostile server.
inline constexpr double kReadingMagnitudeLimit = 1e6;

/// The temperature of a reading: ValNumber of `text`, but nothing when the text holds no number
/// at all (a lone sign or blanks), or the value is not finite or reaches kReadingMagnitudeLimit.
std::optional<double> ReadingTemperature(const QString& text);

/// True when a temperature can be shown: finite and below kReadingMagnitudeLimit.
bool IsShowableTemperature(double t);

/// A parsed reading: the time and the raw temperature.
struct Reading {
    QDateTime time;
    double temperature = 0;
};

/// Where a reading's spaces lie, checked against the minimum positions (first space at 11 or
/// later, the next at 17 or later, 1-based). Nothing when the datagram is not laid out as a
/// reading. Positions are 0-based on return.
struct ReadingLayout {
    qsizetype firstSpace = 0;
    qsizetype secondSpace = 0;
};
std::optional<ReadingLayout> FindReadingLayout(const QString& datagram);

/// The whole reading of a datagram of 18 to 30 bytes, or nothing (ReadingTemperature decides
/// the temperature part).
std::optional<Reading> ParseReading(const QString& datagram);

/// A version as the server announces it.
struct Version {
    int major = 0;
    int minor = 0;
};

/// A version reply ("2.5", "2,05", "3"): the first "." counts as the decimal comma; without a
/// fraction the minor is 0, else both sides are read as 16-bit integers. Nothing when the text
/// is not a decimal number, the comma stands first, or a part does not fit.
std::optional<Version> ParseVersionReply(const QString& text);

/// The version text: major, ",", minor with at least two digits ("2,05", "2,123").
QString VersionText(const Version& v);

/// True when `server` is a newer version than `local`, comparing the version texts as decimal
/// numbers (so 2,100 equals 2,10).
bool IsNewerVersion(const Version& server, const Version& local);

/// The age of `then` at `now`: "[days]д. h:mm", counting minute boundaries crossed; negative
/// ages keep their sign in every part ("-1:-05").
QString AgeText(const QDateTime& then, const QDateTime& now);

/// Whole units crossed between two local wall-clock times, as the forms runtime's DateDiff counts
/// them (unit in milliseconds: 1000 for seconds, 60000 for minutes).
qint64 BoundariesCrossed(const QDateTime& from, const QDateTime& to, qint64 unitMs);

/// The server's port unless an address item names another.
inline constexpr int kServerPort = 25002;

/// One item of an address list: a host name or dotted address, optionally followed by ":port".
struct ServerAddress {
    QString host;
    int port = kServerPort;
};

/// Splits "host" or "host:port" (port 1 to 65535). Nothing for an empty host or a bad port.
std::optional<ServerAddress> ParseServerAddress(const QString& item);
