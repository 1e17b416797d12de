#include "src/engine/steps/hyperlinks2textstep.h"

#include "platform/core/attributes.h"

#include <QUrl>

namespace
{

QString addressOf(const QVariant &link)
{
    if (link.typeId() == QMetaType::QUrl)
        return link.toUrl().toString(QUrl::FullyEncoded);
    return link.toString();
}

} // namespace

void Hyperlinks2TextStep::performAction(vx::AttributedString &text)
{
    const QString pattern = stringParam(QStringLiteral("result_pattern"));
    const QString linkKey = QString::fromLatin1(vx::LinkAttributeName);
    const QString &characters = text.string();

    // Every run is replaced in one pass; each replacement is worked out from the text as it
    // was, as walking the runs from the last to the first would.
    std::vector<vx::TextReplacement> replacements;
    text.enumerateAttributes(
        { 0, text.length() }, [&](const vx::Attributes &attributes, vx::Range run, bool *) {
            const auto link = attributes.constFind(linkKey);
            if (link == attributes.cend() || !link->isValid())
                return;
            QString work = pattern;
            work.replace(QLatin1String("{link}"), addressOf(*link));
            work.replace(QLatin1String("{text}"), characters.mid(run.location, run.length));
            replacements.push_back({ run, std::move(work) });
        });
    if (!replacements.empty())
        text.replaceRanges(replacements);
}
