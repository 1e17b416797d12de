/*
 * Gives step classes typed reads from one parameter map, where an absent key yields the caller's
 * default. The same class turns numeric attribute tags into attribute names and builds the finder
 * that searching steps run over their text. Failures come back as values to check: the default
 * colour, an empty attribute name or a null finder.
 */
#include "src/engine/steps/stepaction.h"

#include "common/findreplace/findreplacehandler.h"
#include "common/findreplace/regexfindreplacehandler.h"
#include "common/foundation/dictionaryutilities.h"
#include "platform/core/attributes.h"
#include "platform/core/log.h"
#include "platform/core/typedstream.h"
#include "src/engine/core/patternfailurelog.h"

StepAction::StepAction(const QVariantMap &params)
    : m_params(params)
{
}

QString StepAction::stringParam(const QString &key, const QString &defaultValue) const
{
    // The default covers an absent key only; a key that is present goes through the conversion,
    // whatever it holds.
    if (!hasParameter(key))
        return defaultValue;
    return DictionaryUtilities::stringForKey(m_params, key);
}

qint64 StepAction::integerParam(const QString &key, qint64 defaultValue) const
{
    return DictionaryUtilities::integerForKey(m_params, key, defaultValue);
}

double StepAction::doubleParam(const QString &key, double defaultValue) const
{
    return DictionaryUtilities::doubleForKey(m_params, key, defaultValue);
}

bool StepAction::boolParam(const QString &key, bool defaultValue) const
{
    return DictionaryUtilities::boolForKey(m_params, key, defaultValue);
}

vx::Color StepAction::colorParam(const QString &key, const vx::Color &defaultValue) const
{
    // Tested first so that an absent colour returns quietly instead of being logged as unreadable.
    if (!hasParameter(key))
        return defaultValue;
    vx::Error error;
    const std::optional<vx::Color> color
        = vx::TypedStream::readColor(m_params.value(key).toByteArray(), &error);
    if (!color) {
        vx::log("Cannot read the colour parameter %@: %@", key, error);
        return defaultValue;
    }
    return *color;
}

QString StepAction::mappedAttributeTag(qint64 tag)
{
    switch (tag) {
    case 100:
        return vx::ForegroundColorAttributeName;
    case 101:
        return vx::BackgroundColorAttributeName;
    // The four underline tags share one attribute, so the name alone does not tell them apart; a
    // caller that needs the variant must keep the tag, as UserConditionalFindAttribute does.
    case 200:
    case 201:
    case 202:
    case 203:
        return vx::UnderlineStyleAttributeName;
    case 250:
        return vx::UnderlineColorAttributeName;
    case 300:
    case 301:
    case 302:
    case 303:
        return vx::StrikethroughStyleAttributeName;
    case 350:
        return vx::StrikethroughColorAttributeName;
    case 400:
    case 401:
    case 402:
        return vx::SuperscriptAttributeName;
    case 500:
        return vx::AttachmentAttributeName;
    case 600:
        return vx::LinkAttributeName;
    case 700:
        return vx::ShadowAttributeName;
    default:
        return QString();
    }
}

std::unique_ptr<FindReplaceHandler> StepAction::makeFinder(
    const QString &find, bool ignoreCase, bool regex, quint64 regexFlags) const
{
    if (regex) {
        auto handler
            = std::make_unique<RegexFindReplaceHandler>(find, QString(""), ignoreCase, regexFlags);
        // The pattern is checked before the handler leaves, so callers get a checked expression or
        // null and must test for null. The "granularity" parameter plays no part on this path.
        if (!PatternFailureLog::checkPattern(*handler))
            return nullptr;
        return handler;
    }
    return std::make_unique<FindReplaceHandler>(
        find, QString(""), ignoreCase, integerParam(QStringLiteral("granularity"), 0));
}
