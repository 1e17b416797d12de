/*
 * Picks the runs of a text that a conditional block works on, judged by one attribute.
 * calculateConditional turns the tag into an attribute name, walks that attribute's runs and adds
 * those whose value valueSelected accepts. The name says which attribute to read and the tag which
 * values count, so a new tag needs a case both in mappedAttributeTag and here.
 */
#include "src/engine/steps/userconditionalfindattribute.h"

#include "platform/core/attributes.h"
#include "platform/core/hexcolor.h"

namespace
{

// The line styles of underline and strikethrough keep their kind in the low byte (the higher
// bits hold the pattern).
bool lineStyleSelected(qint64 variant, qint64 style)
{
    switch (variant) {
    case 0:
        return style != 0;
    case 1:
        // Masking drops the pattern bits, so a style of 0x0102 is compared as 0x02.
        return (style & 0xff) == vx::UnderlineStyleSingle;
    case 2:
        return (style & 0xff) == vx::UnderlineStyleDouble;
    case 3:
        return (style & 0xff) == vx::UnderlineStyleThick;
    default:
        return false;
    }
}

} // namespace

bool UserConditionalFindAttribute::valueSelected(qint64 tag, const QVariant &value)
{
    // Turned away before the switch, because the tags that only ask for presence accept whatever
    // gets past this test.
    if (!value.isValid() || value.isNull())
        return false;
    switch (tag) {
    case 100:
        return value.canConvert<vx::Color>()
            && vx::hexColor(value.value<vx::Color>()) != QLatin1String("#000000");
    case 101:
    case 250:
    case 350:
    case 500:
    case 600:
    case 700:
        return true;
    case 200:
    case 201:
    case 202:
    case 203:
        // The offset becomes the variant: tag 202 gives 2, the double line.
        return lineStyleSelected(tag - 200, value.toLongLong());
    case 300:
    case 301:
    case 302:
    case 303:
        return lineStyleSelected(tag - 300, value.toLongLong());
    case 400:
        // Either sign counts here: a value of -1 passes 400 and 402 but not 401.
        return value.toLongLong() != 0;
    case 401:
        return value.toLongLong() >= 1;
    case 402:
        return value.toLongLong() < 0;
    default:
        return false;
    }
}

void UserConditionalFindAttribute::calculateConditional(const vx::AttributedString &text)
{
    const qint64 tag = integerParam(QStringLiteral("attribute_tag"), 0);
    const QString attribute = mappedAttributeTag(tag);
    if (attribute.isEmpty())
        return;
    text.enumerateAttribute(
        attribute, { 0, text.length() }, [&](const QVariant &value, vx::Range range, bool *) {
            if (range.length > 0 && valueSelected(tag, value))
                addRange(range);
        });
}
