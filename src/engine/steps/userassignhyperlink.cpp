/*
 * Searches the text for "find" and puts a link attribute on the matches. performAction builds the
 * finder, collects the matches and passes their ranges to addHyperlink, which checks the address
 * once before touching the text.
 */
#include "src/engine/steps/userassignhyperlink.h"

#include "common/findreplace/findreplacehandler.h"
#include "common/foundation/findtype.h"
#include "platform/core/attributes.h"
#include "platform/core/log.h"
#include "src/engine/core/patternfailurelog.h"

#include <QUrl>

#include <memory>

void UserAssignHyperLink::performAction(vx::AttributedString &text)
{
    const QString find = stringParam(QStringLiteral("find"));
    if (find.isEmpty())
        return;
    const bool ignoreCase = boolParam(QStringLiteral("ignore_case"), false);

    const std::unique_ptr<FindReplaceHandler> finder = makeFinder(
        find, ignoreCase, isRegularExpressionType(integerParam(QStringLiteral("type"), 0)), 0);
    if (!finder)
        return;

    // A pattern that compiled can still throw while matching; catching it here ends this step with
    // the text unchanged instead of passing the exception to the caller.
    try {
        if (!finder->calcAllMatchesInString(text.string()))
            return;
    } catch (const vx::Exception &exception) {
        PatternFailureLog::logException(exception);
        return;
    }
    addHyperlink(stringParam(QStringLiteral("replace")), text, finder->matchArray());
}

void UserAssignHyperLink::addHyperlink(
    const QString &address, vx::AttributedString &text, const QList<vx::Range> &matches)
{
    // Strict parsing turns down what is no address at all (a space in it, say), so no range
    // gets a link that leads nowhere.
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid()) {
        vx::log("Cannot link to: %@", address);
        return;
    }
    const QString key = QString::fromLatin1(vx::LinkAttributeName);
    // Adding an attribute does not change the text's length, so the remaining ranges stay valid
    // throughout the loop.
    for (auto range = matches.crbegin(); range != matches.crend(); ++range)
        text.addAttribute(key, QVariant::fromValue(url), *range);
}
