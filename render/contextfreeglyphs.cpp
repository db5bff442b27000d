/*
 * Puts a text together from glyphs measured one character at a time, once a trial has shown that
 * this gives the same result as laying it out whole. place() turns the text into indexes into
 * characters(), counts the asks for the current face key and, on the third, has tryFace() measure
 * each character alone and check the sum against one long test text. Verdict and measurements hold
 * until the key changes. An empty result tells the caller to lay the text out itself.
 */
#include "render/contextfreeglyphs.h"

#include <QGlyphRun>
#include <QTextLayout>

namespace {

// A text in which every sequence of three of the `n` characters (by index) occurs once: a de
// Bruijn sequence, made by the standard recursion over Lyndon words, closed by its first two.
std::vector<int> everyThree(int n) {
    // For n = 2 the words 0, 001, 011 and 1 join to 00010111; repeating the first two gives
    // 0001011100, ten entries that hold all eight triples. Twelve characters give 1728 + 2
    // entries.
    std::vector<int> a(4, 0), sequence;
    auto db = [&](auto&& self, int t, int p) -> void {
        if (t > 3) {
            if (3 % p == 0)
                sequence.insert(sequence.end(), a.begin() + 1, a.begin() + p + 1);
            return;
        }
        a[t] = a[t - p];
        self(self, t + 1, p);
        for (int j = a[t - p] + 1; j < n; ++j) {
            a[t] = j;
            self(self, t + 1, t);
        }
    };
    db(db, 1, 1);
    sequence.push_back(sequence[0]);
    sequence.push_back(sequence[1]);
    return sequence;
}

} // namespace

ContextFreeGlyphs::Placed LayOutLine(const QRawFont& face, const QString& text) {
    QTextLayout layout(text);
    layout.setRawFont(face);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Only this first line is read, so it must be too wide for the text to wrap.
    if (line.isValid())
        line.setLineWidth(1e7);
    layout.endLayout();
    ContextFreeGlyphs::Placed out;
    if (!line.isValid())
        return out;
    out.width = line.naturalTextWidth();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        out.glyphs.insert(out.glyphs.end(), glyphs.begin(), glyphs.end());
        out.positions.insert(out.positions.end(), positions.begin(), positions.end());
    }
    return out;
}

ContextFreeGlyphs::ContextFreeGlyphs(LayOut layOut)
    : m_layOut(layOut ? std::move(layOut) : LayOut(LayOutLine)) {}

const QString& ContextFreeGlyphs::characters() {
    static const QString chars = QStringLiteral("0123456789:.");
    return chars;
}

bool ContextFreeGlyphs::tryFace(const QRawFont& face) {
    const QString& chars = characters();
    m_characters.assign(size_t(chars.size()), {});
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const Placed alone = m_layOut(face, QString(chars[i]));
        // Without exactly one glyph there is nothing to pair with the character. Failing here
        // leaves m_characters half filled, which does no harm: place() reads it only after a Free
        // verdict.
        if (alone.glyphs.size() != 1)
            return false;
        m_characters[size_t(i)] = {alone.glyphs[0], alone.positions[0], alone.width};
    }
    const std::vector<int> sequence = everyThree(int(chars.size()));
    QString text;
    for (const int c : sequence)
        text += chars[c];
    const Placed whole = m_layOut(face, text);
    if (whole.glyphs.size() != sequence.size())
        return false;
    qreal pen = 0;
    for (size_t i = 0; i < sequence.size(); ++i) {
        const Character& c = m_characters[size_t(sequence[i])];
        // With advances of 7 and 4 the third glyph must sit at 11 plus its own offset; kerning
        // anywhere before it would show up here.
        if (whole.glyphs[i] != c.glyph || whole.positions[i] != QPointF(pen, 0) + c.offset)
            return false;
        pen += c.advance;
    }
    return whole.width == pen;
}

std::optional<ContextFreeGlyphs::Placed>
ContextFreeGlyphs::place(const QRawFont& face, const QString& faceKey, const QString& text) {
    // Only the latest face is remembered, so going back to an earlier one starts its count and
    // trial again.
    if (faceKey != m_faceKey) {
        m_faceKey = faceKey;
        m_asks = 0;
        m_verdict = Verdict::Unknown;
    }
    const QString& chars = characters();
    std::vector<int> indexes;
    indexes.reserve(size_t(text.size()));
    for (const QChar c : text) {
        const qsizetype i = chars.indexOf(c);
        if (i < 0)
            return std::nullopt;
        indexes.push_back(int(i));
    }
    // A size met only in passing (a font-size drag) is never tried.
    if (m_verdict == Verdict::Unknown && ++m_asks >= kAsksBeforeTrial)
        m_verdict = tryFace(face) ? Verdict::Free : Verdict::Bound;
    // The first two asks end here; the third is already answered from its own trial.
    if (m_verdict != Verdict::Free)
        return std::nullopt;
    Placed out;
    out.glyphs.reserve(indexes.size());
    out.positions.reserve(indexes.size());
    for (const int i : indexes) {
        const Character& c = m_characters[size_t(i)];
        out.glyphs.push_back(c.glyph);
        out.positions.push_back(QPointF(out.width, 0) + c.offset);
        out.width += c.advance;
    }
    return out;
}
