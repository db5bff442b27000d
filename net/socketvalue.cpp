/*
 * Holds one tagged value and converts it to and from its little-endian wire form. The kind decides
 * which field counts: whole numbers, booleans and currency units live in m_int, floating-point
 * values and dates in m_real, text and byte arrays in fields of their own. The factories set the
 * kind and its field together, and the readers switch on the kind. toWireBytes and fromWireBytes
 * mirror each other, so a change to one kind's form has to be made in both, and in fixedSize.
 */
#include "net/socketvalue.h"

#include "platform/cp1251.h"

#include <QtEndian>

#include <cstring>

namespace {
template <typename T>
QByteArray littleEndianBytes(T v) {
    T le = qToLittleEndian(v);
    return QByteArray(reinterpret_cast<const char*>(&le), sizeof(T));
}

// Reads sizeof(T) bytes without checking the length, so the caller has to; fromWireBytes does it
// through fixedSize. Copying also avoids reading through a pointer that may not be aligned for T.
template <typename T>
T fromLittleEndianBytes(const QByteArray& b) {
    T v;
    std::memcpy(&v, b.constData(), sizeof(T));
    return qFromLittleEndian(v);
}

template <typename F, typename I>
QByteArray floatBytes(F f) {
    I i;
    std::memcpy(&i, &f, sizeof(F));
    return littleEndianBytes(i);
}

template <typename F, typename I>
F floatFromBytes(const QByteArray& b) {
    I i = fromLittleEndianBytes<I>(b);
    F f;
    std::memcpy(&f, &i, sizeof(F));
    return f;
}
} // namespace

SocketValue::SocketValue(const QString& text) : m_kind(ValueKind::Text), m_text(text) {}

SocketValue::SocketValue(const QByteArray& bytes) : m_kind(ValueKind::ByteArray), m_bytes(bytes) {}

// Leaves the other fields at their defaults. The defaulted operator== compares them all, the kind
// included, so Integer 5 and Long 5 are unequal.
SocketValue SocketValue::whole(ValueKind kind, qint64 v) {
    SocketValue s;
    s.m_kind = kind;
    s.m_int = v;
    return s;
}

SocketValue SocketValue::real(ValueKind kind, double v) {
    SocketValue s;
    s.m_kind = kind;
    s.m_real = v;
    return s;
}

SocketValue SocketValue::fromInteger(qint16 v) {
    return whole(ValueKind::Integer, v);
}

SocketValue SocketValue::fromLong(qint32 v) {
    return whole(ValueKind::Long, v);
}

SocketValue SocketValue::fromSingle(float v) {
    return real(ValueKind::Single, v);
}

SocketValue SocketValue::fromDouble(double v) {
    return real(ValueKind::Double, v);
}

SocketValue SocketValue::fromCurrency(qint64 units) {
    return whole(ValueKind::Currency, units);
}

SocketValue SocketValue::fromDate(double days) {
    return real(ValueKind::Date, days);
}

SocketValue SocketValue::fromBoolean(bool v) {
    // As a qint16, -1 has all bits set, so toWireBytes writes FF FF for true.
    return whole(ValueKind::Boolean, v ? -1 : 0);
}

SocketValue SocketValue::fromByte(quint8 v) {
    return whole(ValueKind::Byte, v);
}

qint64 SocketValue::toInt64() const {
    switch (m_kind) {
    case ValueKind::Single:
    case ValueKind::Double:
    case ValueKind::Date: return qint64(m_real);
    case ValueKind::Text: return qint64(toDouble());
    default: return m_int;
    }
}

double SocketValue::toDouble() const {
    switch (m_kind) {
    case ValueKind::Single:
    case ValueKind::Double:
    case ValueKind::Date: return m_real;
    case ValueKind::Currency: return double(m_int) / 10000.0;
    case ValueKind::Text: {
        bool ok = false;
        double d = m_text.trimmed().toDouble(&ok);
        // Zero also stands for text that does not parse, such as "abc" or "1,5"; isNumeric tells
        // that apart from a real "0".
        return ok ? d : 0;
    }
    case ValueKind::Empty:
    case ValueKind::ByteArray: return 0;
    default: return double(m_int);
    }
}

bool SocketValue::isNumeric() const {
    switch (m_kind) {
    case ValueKind::Empty:
    case ValueKind::ByteArray: return false;
    case ValueKind::Text: {
        bool ok = false;
        m_text.trimmed().toDouble(&ok);
        return ok;
    }
    default: return true;
    }
}

QString SocketValue::text() const {
    if (m_kind == ValueKind::Text)
        return m_text;
    if (m_kind == ValueKind::ByteArray)
        return fromCp1251(m_bytes);
    return QString();
}

QByteArray SocketValue::bytes() const {
    if (m_kind == ValueKind::ByteArray)
        return m_bytes;
    if (m_kind == ValueKind::Text)
        return toCp1251(m_text);
    return QByteArray();
}

std::optional<QByteArray> SocketValue::toWireBytes() const {
    switch (m_kind) {
    case ValueKind::Integer:
    case ValueKind::Boolean: return littleEndianBytes(qint16(m_int));
    case ValueKind::Long: return littleEndianBytes(qint32(m_int));
    case ValueKind::Single: return floatBytes<float, quint32>(float(m_real));
    case ValueKind::Double:
    case ValueKind::Date: return floatBytes<double, quint64>(m_real);
    case ValueKind::Currency: return littleEndianBytes(qint64(m_int));
    case ValueKind::Byte: return QByteArray(1, char(quint8(m_int)));
    case ValueKind::Text: return toCp1251(m_text);
    case ValueKind::ByteArray: return m_bytes;
    case ValueKind::Empty: break;
    }
    return std::nullopt;
}

std::optional<SocketValue> SocketValue::fromWireBytes(ValueKind kind, const QByteArray& b) {
    int size = fixedSize(kind);
    // Has to come before the switch, whose readers assume enough bytes. Empty has size -1 and is
    // refused, a Long of 3 or 5 bytes fails, and size 0 lets text and byte arrays of any length
    // through.
    if (size < 0 || (size > 0 && b.size() != size))
        return std::nullopt;
    switch (kind) {
    case ValueKind::Integer: return fromInteger(fromLittleEndianBytes<qint16>(b));
    case ValueKind::Boolean: return fromBoolean(fromLittleEndianBytes<qint16>(b) != 0);
    case ValueKind::Long: return fromLong(fromLittleEndianBytes<qint32>(b));
    case ValueKind::Single: return fromSingle(floatFromBytes<float, quint32>(b));
    case ValueKind::Double: return fromDouble(floatFromBytes<double, quint64>(b));
    case ValueKind::Date: return fromDate(floatFromBytes<double, quint64>(b));
    case ValueKind::Currency: return fromCurrency(fromLittleEndianBytes<qint64>(b));
    case ValueKind::Byte: return fromByte(quint8(b[0]));
    case ValueKind::Text: return SocketValue(fromCp1251(b));
    case ValueKind::ByteArray: return SocketValue(b);
    case ValueKind::Empty: break;
    }
    return std::nullopt;
}

int SocketValue::fixedSize(ValueKind kind) {
    switch (kind) {
    case ValueKind::Byte: return 1;
    case ValueKind::Integer:
    case ValueKind::Boolean: return 2;
    case ValueKind::Long:
    case ValueKind::Single: return 4;
    case ValueKind::Double:
    case ValueKind::Date:
    case ValueKind::Currency: return 8;
    case ValueKind::Text:
    case ValueKind::ByteArray: return 0;
    case ValueKind::Empty: break;
    }
    return -1;
}

// Repeats the numbers of ValueKind except 0, so Empty is refused; a new kind needs its number here
// too.
bool SocketValue::isKnownKind(int n) {
    switch (n) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 11:
    case 17:
    case 8209: return true;
    default: return false;
    }
}
