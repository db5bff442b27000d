#include "render/systemface.h"

#include "render/labelfont.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <fontconfig/fontconfig.h>

#include <memory>
#include <vector>

namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

const FcChar8* utf8(const QByteArray& bytes) {
    return reinterpret_cast<const FcChar8*>(bytes.constData());
}

QString stringOf(FcPattern* p, const char* object, int n = 0) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, object, n, &value) != FcResultMatch || !value)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

int integerOf(FcPattern* p, const char* object, int fallback) {
    int value = fallback;
    FcPatternGetInteger(p, object, 0, &value);
    return value;
}

// The family name Qt gives a face: the English one where the face names its family in several
// languages, else the first.
QString familyOf(FcPattern* p) {
    for (int n = 0;; ++n) {
        const QString family = stringOf(p, FC_FAMILY, n);
        if (family.isEmpty())
            break;
        if (stringOf(p, FC_FAMILYLANG, n) == QLatin1String("en"))
            return family;
    }
    return stringOf(p, FC_FAMILY);
}

// Bold as Qt's font database counts it (DemiBold and heavier).
bool isBold(FcPattern* p) {
    return integerOf(p, FC_WEIGHT, FC_WEIGHT_REGULAR) >= FC_WEIGHT_DEMIBOLD;
}
// Slanted either way: a face that needs no slant made by the font engine.
bool isSlanted(FcPattern* p) {
    return integerOf(p, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
}
// Italic as Qt's font database counts a style: an oblique face is not an italic one there, so a
// family with oblique faces only (DejaVu Sans) has no italic style.
bool isItalic(FcPattern* p) {
    return integerOf(p, FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ITALIC;
}

// The scalable faces of exactly `family`, with their family names, weights and slants.
template <typename Each>
void forEachFaceOf(const QString& family, Each each) {
    if (family.isEmpty())
        return;
    const QByteArray name = family.toUtf8();
    Pattern pattern(FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, utf8(name), FC_SCALABLE,
                                   FcTypeBool, FcTrue, static_cast<char*>(nullptr)));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_WEIGHT, FC_SLANT,
                                            static_cast<char*>(nullptr));
    std::unique_ptr<FcFontSet, FontSetDeleter> set(FcFontList(nullptr, pattern.get(), objects));
    FcObjectSetDestroy(objects);
    if (!set)
        return;
    for (int i = 0; i < set->nfont; ++i) {
        // fontconfig also matches names that differ in blanks; Qt's names differ in case only.
        bool named = false;
        for (int n = 0; !named; ++n) {
            const QString f = stringOf(set->fonts[i], FC_FAMILY, n);
            if (f.isEmpty())
                break;
            named = f.compare(family, Qt::CaseInsensitive) == 0;
        }
        if (named)
            each(set->fonts[i]);
    }
}

} // namespace

std::optional<SystemFace> MatchSystemFace(const QString& family, bool bold, bool italic) {
    const QByteArray name = family.left(255).toUtf8();
    Pattern pattern(FcPatternCreate());
    if (!name.isEmpty())
        FcPatternAddString(pattern.get(), FC_FAMILY, utf8(name));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match)
        return std::nullopt;
    SystemFace face;
    // The file's name as fontconfig holds it, bytes the file system knows it by.
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) == FcResultMatch && file)
        face.file = QFile::decodeName(reinterpret_cast<const char*>(file));
    face.index = integerOf(match.get(), FC_INDEX, 0);
    face.family = familyOf(match.get());
    // fontconfig's synthetic rules mark a face to be emboldened or slanted by the engine as
    // bold or oblique; such a face is not of the style asked for.
    FcBool embolden = FcFalse;
    FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &embolden);
    FcMatrix* matrix = nullptr;
    const bool transformed =
        FcPatternGetMatrix(match.get(), FC_MATRIX, 0, &matrix) == FcResultMatch;
    face.bold = isBold(match.get()) && !embolden;
    face.italic = isSlanted(match.get()) && !transformed;
    if (face.file.isEmpty() || face.family.isEmpty())
        return std::nullopt;
    return face;
}

bool IsSystemFamilyInstalled(const QString& family) {
    bool found = false;
    forEachFaceOf(family, [&](FcPattern*) { found = true; });
    return found;
}

unsigned SystemFamilyStyles(const QString& family) {
    unsigned styles = 0;
    forEachFaceOf(family, [&](FcPattern* p) {
        styles |= 1u << ((isBold(p) ? kFontBold : 0) | (isItalic(p) ? kFontItalic : 0));
    });
    return styles;
}

QRawFont LoadSystemFace(const SystemFace& match, qreal pixelSize,
                        QFont::HintingPreference hinting) {
    // The file is mapped, not read: its pages are the page cache's, shared with every program
    // drawing the same face, where a copy would be the program's own memory. A face keeps
    // pointing into the mapping, so a mapping stays for the life of the program; a label uses
    // one or two files, the editor's preview a few more.
    static QMutex mutex;
    static QHash<QString, QByteArray> files;
    static std::vector<std::unique_ptr<QFile>> mapped;
    QByteArray data;
    {
        QMutexLocker lock(&mutex);
        auto it = files.constFind(match.file);
        if (it == files.cend()) {
            auto f = std::make_unique<QFile>(match.file);
            QByteArray bytes;
            if (f->open(QIODevice::ReadOnly) && f->size() > 0) {
                if (mapped.size() < 64)
                    if (const uchar* at = f->map(0, f->size()))
                        bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(at),
                                                        qsizetype(f->size()));
                if (bytes.isEmpty())
                    bytes = f->readAll();
                else
                    mapped.push_back(std::move(f));
            }
            it = files.insert(match.file, bytes);
        }
        data = *it;
    }
    if (data.isEmpty())
        return {};
    return QRawFont(data, pixelSize, hinting);
}
