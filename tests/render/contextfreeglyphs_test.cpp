#include "render/contextfreeglyphs.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QRandomGenerator>

namespace {

QRawFont faceOf(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return QRawFont::fromFont(font);
}

} // namespace

TEST(ContextFreeGlyphs, ClockTextsPutTogetherAreTheirLayoutOnEveryFaceFoundFree) {
    // Whatever a face is found to be, a text put together is the text laid out; each of these
    // faces is found one or the other, and at least one free (the label's default stand-in).
    QRandomGenerator random(7);
    int free = 0;
    for (const char* family : {"Liberation Sans", "DejaVu Sans", "DejaVu Serif", "Nimbus Roman",
                               "URW Gothic", "Liberation Mono"}) {
        for (const int pixels : {13, 147}) {
            SCOPED_TRACE(std::string(family) + " " + std::to_string(pixels));
            ContextFreeGlyphs glyphs;
            const QRawFont face = faceOf(QString::fromLatin1(family), pixels);
            // The size is part of the key, as in "DejaVu Sans13", because each size is tried on
            // its own.
            const QString key = QString::fromLatin1(family) + QString::number(pixels);
            // Starting at 1 leaves one ask short of the trial, so each of these is refused and the
            // ask after the loop is the one that tries the face.
            for (int i = 1; i < ContextFreeGlyphs::kAsksBeforeTrial; ++i)
                EXPECT_FALSE(glyphs.place(face, key, QStringLiteral("12:34:56")))
                    << "laid out until the face has been tried";
            const auto first = glyphs.place(face, key, QStringLiteral("12:34:56"));
            // The ask that sets off the trial already gets its result: a placed text if the face
            // is free, nothing otherwise.
            EXPECT_EQ(first.has_value(), glyphs.contextFree());
            if (!glyphs.contextFree())
                continue;
            ++free;
            const QString& chars = ContextFreeGlyphs::characters();
            for (int n = 0; n < 300; ++n) {
                QString text;
                // bounded(9) yields 0 to 8, so lengths run from 1 to 9 and the text is never
                // empty.
                const int length = 1 + int(random.bounded(9));
                for (int c = 0; c < length; ++c)
                    text += chars[int(random.bounded(int(chars.size())))];
                const auto placed = glyphs.place(face, key, text);
                ASSERT_TRUE(placed) << text.toStdString();
                const ContextFreeGlyphs::Placed expected = LayOutLine(face, text);
                ASSERT_EQ(placed->glyphs, expected.glyphs) << text.toStdString();
                ASSERT_EQ(placed->positions, expected.positions) << text.toStdString();
                ASSERT_EQ(placed->width, expected.width) << text.toStdString();
            }
            // Even a free face refuses a text with a character outside the tried set.
            EXPECT_FALSE(glyphs.place(face, key, QStringLiteral("+7°"))) << "other characters";
        }
    }
    // Keeps the test from passing with no comparison made, should every face turn out not to be
    // free.
    EXPECT_GT(free, 0);
}

namespace {

// A stand-in shaper: every character its own glyph (its code) ten pixels wide at the baseline
// 80 down, unless `rule` changes the line, given the text and the glyphs so far.
using Rule = std::function<void(const QString&, ContextFreeGlyphs::Placed&)>;
// Without a rule "12" becomes the codes of 1 and 2 at x 0 and 10, with a width of 20.
ContextFreeGlyphs::LayOut shaper(Rule rule) {
    return [rule](const QRawFont&, const QString& text) {
        ContextFreeGlyphs::Placed out;
        for (const QChar c : text) {
            out.glyphs.push_back(c.unicode());
            out.positions.push_back(QPointF(out.width, 80));
            out.width += 10;
        }
        // Calling an empty std::function would throw, and the case without context passes one.
        if (rule)
            rule(text, out);
        return out;
    };
}

} // namespace

TEST(ContextFreeGlyphs, AFaceWithContextAmongTheCharactersIsLaidOut) {
    struct Case {
        const char* what;
        Rule rule;
        bool free;
    };
    const Case cases[] = {
        {"none", {}, true},
        {"a pair kerned: 1 after 1 moves left",
         [](const QString& t, ContextFreeGlyphs::Placed& p) {
             // The shift adds up along the line: "111" lands at 0, 9 and 18 and is 28 wide instead
             // of 30.
             qreal shift = 0;
             for (qsizetype i = 1; i < t.size(); ++i) {
                 if (t[i] == u'1' && t[i - 1] == u'1')
                     shift -= 1;
                 p.positions[size_t(i)].rx() += shift;
             }
             p.width += shift;
         },
         false},
        {"a contextual colon between two digits",
         [](const QString& t, ContextFreeGlyphs::Placed& p) {
             // Leaves out both ends, since the rule looks at the neighbour on either side. In
             // "12:34" the colon at index 2 gets glyph 1000.
             for (qsizetype i = 1; i + 1 < t.size(); ++i)
                 if (t[i] == u':' && t[i - 1].isDigit() && t[i + 1].isDigit())
                     p.glyphs[size_t(i)] = 1000;
         },
         false},
        {"a ligature of 1 and 2",
         [](const QString& t, ContextFreeGlyphs::Placed& p) {
             // Drops the glyph and the position of the 2 together so that both lists keep the same
             // length; the width stays as it was.
             const qsizetype at = t.indexOf(QStringLiteral("12"));
             if (at >= 0) {
                 p.glyphs.erase(p.glyphs.begin() + at + 1);
                 p.positions.erase(p.positions.begin() + at + 1);
             }
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContextFreeGlyphs glyphs(shaper(c.rule));
        for (int i = 0; i < ContextFreeGlyphs::kAsksBeforeTrial; ++i)
            glyphs.place({}, QStringLiteral("face"), QStringLiteral("9:05"));
        EXPECT_EQ(glyphs.contextFree(), c.free);
        const auto placed = glyphs.place({}, QStringLiteral("face"), QStringLiteral("12:34"));
        ASSERT_EQ(placed.has_value(), c.free);
        if (placed) {
            EXPECT_EQ(placed->glyphs, (std::vector<quint32>{'1', '2', ':', '3', '4'}));
            // The fifth character starts after four widths of ten.
            EXPECT_EQ(placed->positions.back(), QPointF(40, 80));
            EXPECT_EQ(placed->width, 50);
        }
        // Another size of the face is another face: laid out again until tried.
        EXPECT_FALSE(glyphs.place({}, QStringLiteral("face at another size"), QStringLiteral("1")));
    }
}
