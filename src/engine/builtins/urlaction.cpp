/*
 * Makes the web addresses of a text into links and can also list them. The three factories differ
 * only in the type number they hand on. performAction creates the links first and then, unless
 * that was all, collects the link values through extractFromText and either swaps the text for
 * that list or puts it below a dashed line.
 */
#include "src/engine/builtins/urlaction.h"

#include "common/foundation/attributedstringutilities.h"
#include "common/foundation/attributedtextcheck.h"

#include <QUrl>

namespace
{
// A link value is an address object or its text.
QString absoluteAddress(const QVariant &link)
{
    if (link.metaType() == QMetaType::fromType<QUrl>())
        return link.toUrl().toString(QUrl::FullyEncoded);
    return link.toString();
}
} // namespace

std::shared_ptr<URLAction> URLAction::makeClickableAction()
{
    return std::make_shared<URLAction>(MakeClickable);
}

std::shared_ptr<URLAction> URLAction::extractAction()
{
    return std::make_shared<URLAction>(Extract);
}

std::shared_ptr<URLAction> URLAction::extractActionByAppending()
{
    return std::make_shared<URLAction>(ExtractByAppending);
}

vx::AttributedString URLAction::extractFromText(const vx::AttributedString &text)
{
    vx::AttributedString list;
    for (const QVariant &link : RQTextCheck::extractedURLs(text))
        AttributedStringUtilities::appendString(list, absoluteAddress(link) + u'\n');
    return list;
}

void URLAction::performAction(vx::AttributedString &text)
{
    // The type is a plain int, so a number outside 0 to 2 can arrive; the text then stays as it
    // is, without links.
    if (m_type < MakeClickable || m_type > ExtractByAppending)
        return;
    RQTextCheck::createHyperlinks(text);
    if (m_type == MakeClickable)
        return;
    // Taken before the text is changed below, since the list is read from that same text.
    const vx::AttributedString list = extractFromText(text);
    if (m_type == Extract) {
        text.setAttributedString(list);
        return;
    }
    AttributedStringUtilities::appendString(text, QStringLiteral("\n-------\n"));
    text.append(list);
}
