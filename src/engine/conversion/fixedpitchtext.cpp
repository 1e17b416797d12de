/*
 * Sets a whole text in one fixed-pitch font and one colour. replaceText asks userFixedPitchFont
 * for the font, which has fontconfig resolve the generic name "monospace" and falls back to a font
 * by that name when no match is found.
 */
#include "src/engine/conversion/fixedpitchtext.h"

#include "platform/core/color.h"

#include <fontconfig/fontconfig.h>

namespace
{

QString stringOf(FcPattern *face, const char *object)
{
    FcChar8 *value = nullptr;
    if (FcPatternGetString(face, object, 0, &value) != FcResultMatch)
        return {};
    // The pattern owns the string, so it is copied before the caller destroys the face.
    return QString::fromUtf8(reinterpret_cast<const char *>(value));
}

} // namespace

namespace FixedPitchText
{

vx::Font userFixedPitchFont(double pointSize)
{
    vx::Font font;
    font.family = QStringLiteral("Monospace");
    font.pointSize = pointSize;
    font.fixedPitch = true;

    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>("monospace"));
    if (!pattern)
        return font;
    // FcFontMatch expects both substitutions first: the configuration's rules, then default values
    // for what is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *face = FcFontMatch(nullptr, pattern, &result);
    if (face) {
        const QString family = stringOf(face, FC_FAMILY);
        // Family and PostScript name are set together, so the fallback family never carries the
        // name of another face.
        if (!family.isEmpty()) {
            font.family = family;
            font.postScriptName = stringOf(face, FC_POSTSCRIPT_NAME);
        }
        FcPatternDestroy(face);
    }
    FcPatternDestroy(pattern);
    return font;
}

void replaceText(vx::AttributedString &text, const QString &string, double pointSize)
{
    static const QString fontKey = vx::FontAttributeName;
    static const QString colorKey = vx::ForegroundColorAttributeName;
    text = vx::AttributedString(string,
        { { fontKey, QVariant::fromValue(userFixedPitchFont(pointSize)) },
            { colorKey, QVariant::fromValue(vx::Color::black()) } });
}

} // namespace FixedPitchText
