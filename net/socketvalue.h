#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The tagged values that SendData takes and GetData/PeekData hand back. The numbers are the
// variant type numbers callers use to name a kind in `varType`; the byte forms are
// little-endian, as the original peers expect them on the wire.
enum class ValueKind : int {
    Empty = 0,   // holds nothing yet; not a kind that can be sent or received
    Integer = 2, // 16-bit signed
    Long = 3,    // 32-bit signed
    Single = 4,
    Double = 5,
    Currency = 6, // 64-bit integer in units of 1/10000
    Date = 7,     // double: days since 30 December 1899
    Text = 8,     // one Windows-1251 byte per character
    Boolean = 11, // two bytes, true = all bits set
    Byte = 17,
    ByteArray = 8209,
};

class SocketValue {
public:
    SocketValue() = default;
    /// Text values convert implicitly, so `SendData(text)` reads as it should.
    SocketValue(const QString& text);
    SocketValue(const QByteArray& bytes);

    static SocketValue fromInteger(qint16 v);
    static SocketValue fromLong(qint32 v);
    static SocketValue fromSingle(float v);
    static SocketValue fromDouble(double v);
    /// `units` is the amount times 10000.
    static SocketValue fromCurrency(qint64 units);
    static SocketValue fromDate(double days);
    static SocketValue fromBoolean(bool v);
    static SocketValue fromByte(quint8 v);

    ValueKind kind() const { return m_kind; }
    bool isEmpty() const { return m_kind == ValueKind::Empty; }

    /// Integer kinds (and currency units, boolean as 0/-1) as a 64-bit integer.
    qint64 toInt64() const;
    /// Any numeric kind, or text that reads as a number, as a double; 0 otherwise.
    double toDouble() const;
    /// True for the numeric kinds, booleans and text that reads as a number.
    bool isNumeric() const;
    /// The text of a Text value, or bytes of a byte array decoded as Windows-1251.
    QString text() const;
    /// The bytes of a ByteArray value, or a Text value encoded as Windows-1251.
    QByteArray bytes() const;
    bool toBool() const { return m_int != 0; }

    /// The value's byte form; nullopt for a kind that has none (Empty).
    std::optional<QByteArray> toWireBytes() const;
    /// Builds a value of `kind` from its byte form (exactly fixedSize bytes for fixed kinds).
    static std::optional<SocketValue> fromWireBytes(ValueKind kind, const QByteArray& bytes);
    /// Byte size of a fixed-size kind, 0 for text and byte arrays, -1 for a kind outside the table.
    static int fixedSize(ValueKind kind);
    /// Whether a variant type number names a kind of the table.
    static bool isKnownKind(int number);

    bool operator==(const SocketValue& other) const = default;

private:
    static SocketValue whole(ValueKind kind, qint64 v);
    static SocketValue real(ValueKind kind, double v);

    ValueKind m_kind = ValueKind::Empty;
    qint64 m_int = 0;
    double m_real = 0;
    QString m_text;
    QByteArray m_bytes;
};
