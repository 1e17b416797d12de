/*
 * Holds one cleaner step and converts it to and from its dictionary form. readDictionary() fills
 * the fields over their defaults, dictionary() writes them all back, and copy() and description()
 * both build on that form. Setters store first and announce afterwards, so an observer reads the
 * new value; they don't compare with the old one, so setting an equal value is announced as well.
 * Parameter edits change one map and are all announced under the same key.
 */
#include "model/step.h"

#include "common/foundation/dictionaryutilities.h"
#include "model/modelservices.h"
#include "model/plistvalue.h"
#include "platform/core/format.h"

namespace
{

const QString IdentifierKey = QStringLiteral("identifier");
const QString UserNoteKey = QStringLiteral("user_note");
const QString EnabledKey = QStringLiteral("enabled");
const QString CollapsedKey = QStringLiteral("collapsed");
const QString ShowNoteKey = QStringLiteral("show_note");
const QString UserSizeKey = QStringLiteral("user_size");
const QString ParametersKey = QStringLiteral("parameters");
const QString CleanerNameParam = QStringLiteral("cleaner_name");
const QString CleanerNameHintParam = QStringLiteral("cleaner_name_hint");

// The steps that run another cleaner, named by its token in "cleaner_name".
bool runsAnotherCleaner(const QString &identifier)
{
    // Both forms must be listed here, as dictionary() adds the name hint only for the identifiers
    // matched.
    return identifier == QLatin1String("vermilox.applycleaner")
        || identifier == QLatin1String("vermilox.applycleaner.static");
}

} // namespace

Step::Step() = default;

Step::Step(const QString &identifier)
    : m_identifier(identifier)
{
}

Step::Step(const QVariantMap &dictionary)
{
    // Writes the fields directly, so building a step announces nothing.
    readDictionary(dictionary);
}

StepPtr Step::atom()
{
    return std::make_shared<Step>();
}

StepPtr Step::atomWithIdentifier(const QString &identifier)
{
    return std::make_shared<Step>(identifier);
}

StepPtr Step::atomWithDictionary(const QVariantMap &dictionary)
{
    return std::make_shared<Step>(dictionary);
}

StepPtr Step::copy() const
{
    // Going through the dictionary gives the copy its own QObject, without the connections of this
    // one. The hint added by dictionary() becomes a stored parameter of the copy.
    return atomWithDictionary(dictionary());
}

void Step::readDictionary(const QVariantMap &dictionary)
{
    // A key of the wrong type counts as missing: the step keeps its default.
    VXPlistValue::read(dictionary, IdentifierKey, m_identifier);
    VXPlistValue::read(dictionary, UserNoteKey, m_userNote);
    VXPlistValue::read(dictionary, EnabledKey, m_enabled);
    VXPlistValue::read(dictionary, CollapsedKey, m_collapsed);
    VXPlistValue::read(dictionary, ShowNoteKey, m_showNote);
    VXPlistValue::read(dictionary, UserSizeKey, m_userSize);
    VXPlistValue::read(dictionary, ParametersKey, m_parameters);
}

QVariantMap Step::dictionary() const
{
    // The hint goes into a local copy, so this const call leaves the step's own parameters as they
    // are.
    QVariantMap parameters = m_parameters;
    if (runsAnotherCleaner(m_identifier)) {
        const auto it = m_parameters.constFind(CleanerNameParam);
        // The hint is looked up anew on each call and replaces a stored one. With no lookup
        // installed it equals the token. Without a valid cleaner name, a stored hint is passed on
        // unchanged.
        if (it != m_parameters.cend() && it->isValid())
            parameters.insert(CleanerNameHintParam, VXModelServices::nameForToken(it->toString()));
    }
    return {
        { IdentifierKey, m_identifier },
        { UserNoteKey, m_userNote },
        { EnabledKey, m_enabled },
        { CollapsedKey, m_collapsed },
        { ShowNoteKey, m_showNote },
        { UserSizeKey, m_userSize },
        { ParametersKey, parameters },
    };
}

QString Step::description() const
{
    return vx::describe(dictionary());
}

void Step::setIdentifier(const QString &identifier)
{
    m_identifier = identifier;
    notifyObjectChanged(IdentifierKey);
}

void Step::setUserNote(const QString &note)
{
    m_userNote = note;
    // The announced key is "userNote", while the dictionary stores the note as "user_note";
    // observers must compare with the former. The showNote and userSize setters differ in the same
    // way.
    notifyObjectChanged(QStringLiteral("userNote"));
}

void Step::setEnabled(bool enabled)
{
    m_enabled = enabled;
    notifyObjectChanged(EnabledKey);
}

void Step::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    notifyObjectChanged(CollapsedKey);
}

void Step::setShowNote(bool show)
{
    m_showNote = show;
    notifyObjectChanged(QStringLiteral("showNote"));
}

void Step::setUserSize(double size)
{
    m_userSize = size;
    notifyObjectChanged(QStringLiteral("userSize"));
}

void Step::setParameters(const QVariantMap &parameters)
{
    m_parameters = parameters;
    notifyObjectChanged(ParametersKey);
}

void Step::setParamValue(const QVariant &value, const QString &name)
{
    m_parameters.insert(name, value);
    notifyObjectChanged(ParametersKey);
}

bool Step::boolValueParam(const QString &name) const
{
    return DictionaryUtilities::boolForKey(m_parameters, name);
}

void Step::setBoolValue(bool value, const QString &name)
{
    setParamValue(value, name);
}

qint64 Step::integerValueParam(const QString &name) const
{
    return DictionaryUtilities::integerForKey(m_parameters, name);
}

void Step::setIntegerValue(qint64 value, const QString &name)
{
    setParamValue(value, name);
}

void Step::clearNamedParam(const QString &name)
{
    // Announced even when there was no such parameter.
    m_parameters.remove(name);
    notifyObjectChanged(ParametersKey);
}

void Step::renameParam(const QString &oldName, const QString &newName)
{
    // An unknown old name changes nothing and is not announced.
    const auto it = m_parameters.constFind(oldName);
    if (it == m_parameters.cend())
        return;
    // The value is copied out first because remove() invalidates the iterator. A parameter already
    // stored under the new name is overwritten.
    const QVariant value = *it;
    m_parameters.remove(oldName);
    m_parameters.insert(newName, value);
    notifyObjectChanged(ParametersKey);
}

void Step::renameParamKeys(const QVariantMap &oldToNew)
{
    // Renames run one by one in key order, each announced separately and each seeing the result of
    // the one before: with a to b and b to c, the value of a ends up under c.
    for (auto it = oldToNew.cbegin(); it != oldToNew.cend(); ++it)
        renameParam(it.key(), it->toString());
}

void Step::keepOnlyTheseParams(const QStringList &names)
{
    QVariantMap kept;
    for (const QString &name : names) {
        // Names the step doesn't have are skipped, so no empty entries appear; an empty list of
        // names clears all parameters.
        const auto it = m_parameters.constFind(name);
        if (it != m_parameters.cend())
            kept.insert(name, *it);
    }
    // Replacing the whole map at once gives a single announcement, however many parameters were
    // dropped.
    setParameters(kept);
}
