/*
 * Looks up installed fonts by name through fontconfig and turns a face into a font value.
 * facesWhere lists the faces that match one property, regularFace picks the plainest of them, and
 * fontOf and familyOf read the details from it. The faces belong to the listed set, so they may be
 * used only while the FontSet that holds them lives.
 */
#include "src/engine/conversion/installedfonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <memory>
#include <tuple>

namespace
{

// Destroying the set also releases its patterns; strings taken from a face are copies and outlive
// it.
struct FontSetDeleter {
    void operator()(FcFontSet *set) const { FcFontSetDestroy(set); }
};
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;

QString stringOf(FcPattern *face, const char *object, int index = 0)
{
    FcChar8 *value = nullptr;
    if (FcPatternGetString(face, object, index, &value) != FcResultMatch)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(value));
}

int integerOf(FcPattern *face, const char *object, int defaultValue)
{
    int value = defaultValue;
    // A missing property or one of another type, such as a range of weights, gives the default.
    return FcPatternGetInteger(face, object, 0, &value) == FcResultMatch ? value : defaultValue;
}

// The installed faces whose property `object` has the value `name`.
FontSet facesWhere(const char *object, const QString &name)
{
    FcPattern *pattern = FcPatternCreate();
    const QByteArray utf8 = name.toUtf8();
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8 *>(utf8.constData()));
    // The listed faces carry just these properties. One that is read elsewhere but left out here
    // would come back empty or as its default.
    FcObjectSet *properties = FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, FC_FULLNAME,
        FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_SPACING, nullptr);
    FontSet faces(FcFontList(nullptr, pattern, properties));
    FcObjectSetDestroy(properties);
    FcPatternDestroy(pattern);
    // An empty set becomes null, so callers need a single test and regularFace can rely on a first
    // face.
    if (faces && faces->nfont == 0)
        faces.reset();
    return faces;
}

// A face lists several families at times ("DejaVu Sans", "DejaVu Sans Condensed"); the one
// asked for is its family when it is among them.
QString familyOf(FcPattern *face, const QString &preferred)
{
    // The loop ends at the first index without a family. A match returns the font's own spelling,
    // so "dejavu sans" gives "DejaVu Sans"; without a match the first family listed is used.
    for (int index = 0;; ++index) {
        const QString family = stringOf(face, FC_FAMILY, index);
        if (family.isEmpty())
            return stringOf(face, FC_FAMILY);
        if (family.compare(preferred, Qt::CaseInsensitive) == 0)
            return family;
    }
}

vx::Font fontOf(FcPattern *face, const QString &family, double pointSize)
{
    vx::Font font;
    font.family = family;
    font.postScriptName = stringOf(face, FC_POSTSCRIPT_NAME);
    font.pointSize = pointSize;
    // Demibold and heavier count as bold, and oblique counts as italic below. Dual-width faces lie
    // under FC_MONO and are not fixed pitch.
    font.bold = integerOf(face, FC_WEIGHT, FC_WEIGHT_REGULAR) >= FC_WEIGHT_DEMIBOLD;
    font.italic = integerOf(face, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
    font.fixedPitch = integerOf(face, FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;
    return font;
}

// The face of a family nearest to upright, regular weight and normal width; the PostScript
// name settles ties so that the choice does not depend on the listing order.
FcPattern *regularFace(const FcFontSet &faces)
{
    // Tuples compare from the left, so slant outweighs weight and weight outweighs width: an
    // upright bold face beats a regular italic one.
    const auto rank = [](FcPattern *face) {
        const int slanted = integerOf(face, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
        const int weight
            = std::abs(integerOf(face, FC_WEIGHT, FC_WEIGHT_REGULAR) - FC_WEIGHT_REGULAR);
        const int width = std::abs(integerOf(face, FC_WIDTH, FC_WIDTH_NORMAL) - FC_WIDTH_NORMAL);
        return std::make_tuple(slanted, weight, width, stringOf(face, FC_POSTSCRIPT_NAME));
    };
    FcPattern *best = faces.fonts[0];
    for (int index = 1; index < faces.nfont; ++index) {
        if (rank(faces.fonts[index]) < rank(best))
            best = faces.fonts[index];
    }
    return best;
}

} // namespace

namespace InstalledFonts
{

std::optional<vx::Font> fontNamed(const QString &name, double pointSize)
{
    if (name.isEmpty())
        return std::nullopt;
    // Names of a single face are tried before the family, so a name that fits both selects the
    // face.
    for (const char *object : { FC_POSTSCRIPT_NAME, FC_FULLNAME }) {
        if (const FontSet faces = facesWhere(object, name)) {
            FcPattern *face = regularFace(*faces);
            // The name asked for is a face name here, so the family is the first one the face
            // lists.
            return fontOf(face, stringOf(face, FC_FAMILY), pointSize);
        }
    }
    if (const FontSet faces = facesWhere(FC_FAMILY, name)) {
        FcPattern *face = regularFace(*faces);
        return fontOf(face, familyOf(face, name), pointSize);
    }
    return std::nullopt;
}

std::optional<QString> familyNamed(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    // Only families are searched; a PostScript or full name that is not also a family gives no
    // value.
    if (const FontSet faces = facesWhere(FC_FAMILY, name))
        return familyOf(regularFace(*faces), name);
    return std::nullopt;
}

} // namespace InstalledFonts
