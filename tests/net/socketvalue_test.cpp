/*
 * Checks how a typed value turns into bytes for the wire and back, which kind numbers are
 * accepted, and when a value counts as a number. The round trip passes the kind in beside the
 * bytes, since the bytes themselves do not name their type.
 */
#include "net/socketvalue.h"

#include <gtest/gtest.h>

namespace {

struct ByteForm {
    SocketValue value;
    QByteArray bytes;
};

TEST(SocketValue, ByteFormsAreLittleEndianAndRoundTrip) {
    // Explicit lengths keep zero bytes inside the literals. 12345 is 0x3039 and so starts 39 30; a
    // true boolean is two bytes of FF. Cyrillic text takes one byte per letter, as in code page
    // 1251, where П is CF.
    const ByteForm cases[] = {
        {SocketValue::fromInteger(-2), QByteArray("\xFE\xFF", 2)},
        {SocketValue::fromLong(0x01020304), QByteArray("\x04\x03\x02\x01", 4)},
        {SocketValue::fromSingle(1.0f), QByteArray("\x00\x00\x80\x3F", 4)},
        {SocketValue::fromDouble(1.0), QByteArray("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8)},
        {SocketValue::fromCurrency(12345), QByteArray("\x39\x30\x00\x00\x00\x00\x00\x00", 8)},
        {SocketValue::fromDate(2.0), QByteArray("\x00\x00\x00\x00\x00\x00\x00\x40", 8)},
        {SocketValue::fromBoolean(true), QByteArray("\xFF\xFF", 2)},
        {SocketValue::fromBoolean(false), QByteArray("\x00\x00", 2)},
        {SocketValue::fromByte(200), QByteArray("\xC8", 1)},
        {SocketValue(QString::fromUtf8("tx Привет")), QByteArray("tx \xCF\xF0\xE8\xE2\xE5\xF2")},
        {SocketValue(QByteArray("\x00\x01", 2)), QByteArray("\x00\x01", 2)},
    };
    for (const ByteForm& c : cases) {
        SCOPED_TRACE(int(c.value.kind()));
        ASSERT_EQ(c.value.toWireBytes(), c.bytes);
        auto back = SocketValue::fromWireBytes(c.value.kind(), c.bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.value);
    }
}

TEST(SocketValue, EmptyHasNoByteFormAndUnknownKindsAreRefused) {
    EXPECT_FALSE(SocketValue().toWireBytes().has_value());
    // A Long takes four bytes, so three give no value rather than a partly filled one.
    EXPECT_FALSE(SocketValue::fromWireBytes(ValueKind::Long, QByteArray(3, 'x')).has_value());
    for (int known : {2, 3, 4, 5, 6, 7, 8, 11, 17, 8209})
        EXPECT_TRUE(SocketValue::isKnownKind(known)) << known;
    for (int unknown : {0, 1, 9, 10, 12, 8192, 8208})
        EXPECT_FALSE(SocketValue::isKnownKind(unknown)) << unknown;
}

TEST(SocketValue, NumericTextCountsAsNumber) {
    // Surrounding spaces do not stop text from being a number.
    EXPECT_TRUE(SocketValue(QStringLiteral(" 25002 ")).isNumeric());
    EXPECT_DOUBLE_EQ(SocketValue(QStringLiteral("25002")).toDouble(), 25002);
    EXPECT_FALSE(SocketValue(QStringLiteral("port")).isNumeric());
    EXPECT_FALSE(SocketValue().isNumeric());
    EXPECT_TRUE(SocketValue::fromBoolean(true).isNumeric());
}

} // namespace
