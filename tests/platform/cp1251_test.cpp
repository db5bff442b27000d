/*
 * Checks the conversion between QString and Windows-1251 bytes in both directions, including
 * characters the code page lacks.
 */
#include "platform/cp1251.h"

#include <gtest/gtest.h>

TEST(Cp1251, CyrillicAndSymbolsEncodeToTheirCodePageBytes) {
    const QString text = QStringLiteral("Ёж °C №5 «Вид» Тень");
    const QByteArray bytes = toCp1251(text);
    // The literal is split after \xB0 and \xB9 because a hex escape would otherwise swallow the
    // following C or 5 as another digit.
    EXPECT_EQ(bytes, QByteArray("\xA8\xE6 \xB0"
                                "C \xB9"
                                "5 \xAB\xC2\xE8\xE4\xBB \xD2\xE5\xED\xFC"));
    EXPECT_EQ(fromCp1251(bytes), text);
}

// Includes the zero byte and 0x98, to which Windows-1251 assigns no character.
TEST(Cp1251, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(toCp1251(fromCp1251(all)), all);
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(toCp1251(QStringLiteral("a\u4E2Db\u00E9")), QByteArray("a?b?"));
}
