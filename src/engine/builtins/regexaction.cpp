/*
 * Builds a fresh RegexFindReplaceHandler for each run from the stored pattern, template, options
 * and optional transform. Both performAction and performActionOnUtf8 go through makeHandler, so
 * they work with the same settings. A transform has to be set up before the run, because the
 * handler receives it when it is made. The literal replace and the split take their patterns as
 * arguments and use no handler.
 */
#include "src/engine/builtins/regexaction.h"

#include "common/findreplace/attributedstringregexsplit.h"
#include "common/findreplace/regexfindreplacehandler.h"
#include "common/foundation/attributedstringutilities.h"
#include "common/foundation/stringutilities.h"
#include "src/engine/core/matchtransforms.h"

RegExAction::RegExAction(const QString &find, const QString &replace, quint64 options)
    : m_find(find)
    , m_replace(replace)
    , m_options(options)
{
}

RegExAction::~RegExAction() = default;

std::shared_ptr<RegExAction> RegExAction::actionWithRegEx(
    const QString &find, const QString &replace, bool noCase)
{
    return std::make_shared<RegExAction>(find, replace, noCase ? IgnoreCaseOption : 0);
}

std::shared_ptr<RegExAction> RegExAction::actionWithRegExLines(
    const QString &find, const QString &replace, bool noCase)
{
    // Gives 16 for a case-sensitive find and 16 | 2 = 18 with noCase.
    return std::make_shared<RegExAction>(
        find, replace, LinesOption | (noCase ? IgnoreCaseOption : 0));
}

std::shared_ptr<RegExAction> RegExAction::actionWithUserRegEx(
    const QString &find, const QString &replace, bool noCase)
{
    return actionWithRegExLines(find, replace, noCase);
}

// A handler keeps the matches of the run it serves: each run makes its own, so that runs of
// several threads never share one.
std::unique_ptr<RegexFindReplaceHandler> RegExAction::makeHandler() const
{
    auto handler = std::make_unique<RegexFindReplaceHandler>(
        m_find, m_replace, (m_options & IgnoreCaseOption) != 0, m_options);
    // An empty m_transform is passed on too; it stands for a run without a per-match transform.
    handler->setDelegateWithReplaceSelector(m_transform);
    return handler;
}

void RegExAction::performAction(vx::AttributedString &text)
{
    makeHandler()->replaceAll(text);
}

std::optional<qsizetype> RegExAction::performActionOnUtf8(QByteArray &text)
{
    return makeHandler()->replaceAllUtf8(text);
}

void RegExAction::setDelegate(QObject *delegate)
{
    BaseAction::setDelegate(delegate);
    // Only null changes the transform. Setting a delegate again later does not bring a cleared
    // transform back; one of the setup methods must be called again.
    if (!delegate)
        m_transform = {};
}

void RegExAction::setupTransformMimeCallback()
{
    // There is a single transform slot, so this replaces an HTML-entity transform set earlier, and
    // the other setup method replaces this one.
    m_transform = TransformMimeEncoding();
}

void RegExAction::setupTransformHTMLEntityCallback()
{
    m_transform = TransformHTMLEntity();
}

QString RegExAction::transformMimeText(const QString &match)
{
    return TransformMimeEncoding::transformMimeText(match);
}

QString RegExAction::transformHTMLEntityText(const QString &match)
{
    return TransformHTMLEntity::transformHTMLEntityText(match);
}

void RegExAction::applyFindReplace(
    vx::AttributedString &text, const QString &find, const QString &replace)
{
    // The literal search has its own flag value, 1, unlike the 2 of IgnoreCaseOption, so m_options
    // cannot be passed through as it is. The test below is for equality: options 2 ignore case,
    // while 18 (lines and ignore case) search case-sensitively.
    constexpr quint64 caseInsensitiveSearch = 1;
    AttributedStringUtilities::findReplaceWithOptions(text,
        StringUtilities::stringByProcessingLiteralCharacters(find),
        StringUtilities::stringByProcessingLiteralCharacters(replace),
        m_options == IgnoreCaseOption ? caseInsensitiveSearch : 0);
}

QList<vx::AttributedString> RegExAction::splitAttributedString(
    const vx::AttributedString &text, const QString &pattern)
{
    return AttributedStringUtilities::splitWithRegex(text, pattern);
}
