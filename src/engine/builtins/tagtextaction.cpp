/*
 * Builds steps from a tag name or a pair of tags, and inserts the stored tags around the text with
 * the formatting found at its start.
 */
#include "src/engine/builtins/tagtextaction.h"

std::shared_ptr<TagTextAction> TagTextAction::actionWithXMLTag(const QString &name)
{
    return actionWithTags(u'<' + name + u'>', QStringLiteral("</") + name + u'>');
}

std::shared_ptr<TagTextAction> TagTextAction::actionWithTags(
    const QString &open, const QString &close)
{
    return actionWithParams<TagTextAction>(
        { { QStringLiteral("open_tag"), open }, { QStringLiteral("close_tag"), close } });
}

void TagTextAction::performAction(vx::AttributedString &text)
{
    const vx::Attributes attributes = text.isEmpty() ? vx::Attributes() : text.attributesAt(0);
    text.insert(vx::AttributedString(openTag(), attributes), 0);
    const vx::AttributedString close(closeTag(), attributes);
    // With <b>, "a\n" is by now "<b>a\n", 5 long; inserting at 4 gives "<b>a</b>\n".
    if (text.string().endsWith(u'\n'))
        text.insert(close, text.length() - 1);
    else
        text.append(close);
}
