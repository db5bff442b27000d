#pragma once

#include <QRect>
#include <QRegion>

// What the X server should hold as the label's input shape, told one change at a time.
//
// Where the pointer can click, the shape must be exactly the glyphs' cells: the rest of the
// window lets clicks through to what is below. Away from the pointer it only has to hold them:
// a shape that only grows there stops changing once every digit has been shown, and so spares
// the clock a shape change (and the compositor a wake-up for it) every second. The pointer
// coming over the shape is heard as it enters, before a hand can click, and brings the exact
// shape back at once.

class InputShapeKeeper {
public:
    /// What to send the X server; regions in the window's logical pixels.
    struct Request {
        enum Kind {
            None,
            Set,     // the shape becomes `region`
            Replace, // within `area` the shape becomes `region`
            Grow,    // `region` is added to the shape
        };
        Kind kind = None;
        QRect area;
        QRegion region;
    };

    /// The glyphs' cells changed: all of them (`whole`, or a new native window), with `exact`
    /// the whole region; or within `area`, with `exactWithin` the region there.
    Request wholeChanged(const QRegion& exact);
    Request changedWithin(const QRect& area, const QRegion& exactWithin);
    /// The pointer came over the shape (or pressed in it); `exact` is the whole region now.
    Request pointerEntered(const QRegion& exact);
    void pointerLeft() { m_pointerInside = false; }

    bool pointerInside() const { return m_pointerInside; }
    /// The shape the X server holds after the requests handed out so far.
    const QRegion& held() const { return m_held; }

private:
    QRegion m_held;
    bool m_pointerInside = false;
};
