#pragma once

#include <QFont>
#include <QRawFont>
#include <QString>

#include <optional>

// The one face the label is drawn with, found through fontconfig's match for that one family
// and read from its file, so that drawing the label, the tray digits and snapshots never makes
// Qt list every face of every family installed (its font database costs megabytes on a desktop
// with many fonts, and the label needs a single face). Anything that needs the whole list (the
// editor's font list) still asks Qt's database, which reads it then.

/// What fontconfig's match gives for a family and style, after the system's substitution rules
/// (the metric aliases among them: Arial is drawn with Liberation Sans where Arial is missing).
struct SystemFace {
    QString file;
    int index = 0;  ///< of the face in a collection file
    QString family; ///< the matched face's family, as Qt names it
    bool bold = false;
    bool italic = false; ///< slanted, italic or oblique
};

/// The face fontconfig draws `family` with in the requested style; nothing when fontconfig finds
/// no scalable face at all.
std::optional<SystemFace> MatchSystemFace(const QString& family, bool bold, bool italic);

/// Whether a face of exactly that family is installed (case ignored), asked of that family alone.
bool IsSystemFamilyInstalled(const QString& family);

/// Which of the four styles (FontStyleBits kFontBold | kFontItalic, 0..3) the family has a face
/// for, as a bit set (bit n for style n); 0 when the family is not installed. Italic counts as
/// Qt's font database counts it: an oblique face is not an italic style.
unsigned SystemFamilyStyles(const QString& family);

/// The face of `match` at `pixelSize`, from its file (mapped once and kept), or an invalid face
/// when the file cannot be read.
QRawFont LoadSystemFace(const SystemFace& match, qreal pixelSize,
                        QFont::HintingPreference hinting = QFont::PreferDefaultHinting);
