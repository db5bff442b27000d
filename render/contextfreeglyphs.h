#pragma once

#include <QPointF>
#include <QRawFont>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Layouts of texts made only of a clock's characters (digits, ':' and '.') put together from the
// layout of each character alone, on a face where they lay out without regard to their
// neighbours: no kerning, ligature or contextual form among them. A clock with seconds shows a
// new text every second, and laying each out through the shaper is most of what a tick costs.
//
// Whether a face is such a face is found out, not assumed: once it has been asked for a few
// texts at one size, a text holding every sequence of three of those characters is laid out
// whole, and only when each of its glyphs is the glyph of its character alone, at the sum of
// the advances before it, are later texts put together. The glyphs and places are then those a
// layout of the text gives; any other face, or a text with other characters, is laid out.
class ContextFreeGlyphs {
public:
    /// The characters put together.
    static const QString& characters();

    struct Placed {
        std::vector<quint32> glyphs;
        std::vector<QPointF> positions; ///< in the layout's pixels, as QGlyphRun gives them
        qreal width = 0;                ///< the line's natural width
    };

    /// How a text is laid out on one line over a face: QTextLayout's way unless a test says.
    using LayOut = std::function<Placed(const QRawFont& face, const QString& text)>;
    explicit ContextFreeGlyphs(LayOut layOut = {});

    /// The glyphs of `text` on `face` (drawn at its pixel size and known by `faceKey`, which
    /// names the size as well), or nothing when they are to be laid out.
    std::optional<Placed> place(const QRawFont& face, const QString& faceKey, const QString& text);

    /// Whether the face asked for last was found free of context (for tests).
    bool contextFree() const { return m_verdict == Verdict::Free; }

    /// Texts asked for on one face before it is tried.
    static constexpr int kAsksBeforeTrial = 3;

private:
    enum class Verdict { Unknown, Free, Bound };
    struct Character {
        quint32 glyph = 0;
        QPointF offset; ///< of its glyph from the pen
        qreal advance = 0;
    };
    bool tryFace(const QRawFont& face);

    LayOut m_layOut;
    QString m_faceKey;
    int m_asks = 0;
    Verdict m_verdict = Verdict::Unknown;
    std::vector<Character> m_characters; // in the order of characters()
};

/// `text` on one line over `face`, as QTextLayout lays it out: the way of every text that is not
/// put together.
ContextFreeGlyphs::Placed LayOutLine(const QRawFont& face, const QString& text);
