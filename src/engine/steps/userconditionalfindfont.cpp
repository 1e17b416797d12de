#include "src/engine/steps/userconditionalfindfont.h"

#include "common/foundation/dictionaryutilities.h"
#include "platform/core/attributes.h"

#include <algorithm>
#include <cmath>

namespace
{

// The number a text begins with, read the way stored parameters are read ("12pt" is 12, a text
// without a number 0).
double leadingNumber(const QString &text)
{
    const QString key = QStringLiteral("n");
    return DictionaryUtilities::doubleForKey(QVariantMap { { key, text } }, key);
}

} // namespace

bool UserConditionalFindFont::SizeSpan::contains(double size) const
{
    // Kept as a span rather than as every size in it, so that a range such as "1-1e9" costs
    // nothing; a size is in it when it is first + k for a whole k >= 0 not beyond last.
    if (!(size >= first && size <= last))
        return false;
    const double steps = size - first;
    return steps == std::floor(steps);
}

QList<UserConditionalFindFont::SizeSpan> UserConditionalFindFont::parseFontSizes(
    const QString &sizes)
{
    QList<SizeSpan> spans;
    for (const QString &entry : sizes.split(u',')) {
        const qsizetype hyphen = entry.indexOf(u'-');
        if (hyphen < 0) {
            const double size = leadingNumber(entry);
            spans.append({ size, size });
            continue;
        }
        const QStringList bounds = entry.split(u'-');
        const double first = leadingNumber(bounds.at(0));
        const double last = leadingNumber(bounds.at(1));
        if (first <= last)
            spans.append({ first, last });
    }
    return spans;
}

void UserConditionalFindFont::calculateConditional(const vx::AttributedString &text)
{
    if (!m_parsed) {
        m_fontFamilyName = stringParam(QStringLiteral("font_family"));
        m_fontSizes = parseFontSizes(stringParam(QStringLiteral("font_size")));
        m_parsed = true;
    }
    const bool useFamily = boolParam(QStringLiteral("use_family"));
    const bool useTypeface = boolParam(QStringLiteral("use_typeface"));
    const bool useSize = boolParam(QStringLiteral("use_size"));
    const bool wantBold = boolParam(QStringLiteral("font_bold"));
    const bool wantItalic = boolParam(QStringLiteral("font_italic"));

    const auto selected = [&](const vx::Attributes &attributes) {
        const QVariant value = attributes.value(vx::FontAttributeName);
        vx::Font font;
        font.pointSize = 0.0;
        if (value.canConvert<vx::Font>() && !value.isNull())
            font = value.value<vx::Font>();
        if (useFamily && font.family.compare(m_fontFamilyName, Qt::CaseInsensitive) != 0)
            return false;
        if (useTypeface && ((wantBold && !font.bold) || (wantItalic && !font.italic)))
            return false;
        if (useSize
            && std::none_of(m_fontSizes.cbegin(), m_fontSizes.cend(),
                [&](const SizeSpan &span) { return span.contains(font.pointSize); }))
            return false;
        return true;
    };
    text.enumerateAttributes(
        { 0, text.length() }, [&](const vx::Attributes &attributes, vx::Range range, bool *) {
            if (range.length > 0 && selected(attributes))
                addRange(range);
        });
}
