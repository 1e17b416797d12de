/*
 * Stores a routine's steps with its uuid and name, and converts them to and from a dictionary. The
 * setters and the list report through notifyObjectChanged(), which passes the key on and then
 * emits contentsChanged(). A step's own changes take a shorter way: observeSteps() connects them
 * straight to contentsChanged().
 */
#include "model/vxsubroutine.h"

#include "model/modeltext.h"
#include "model/plistvalue.h"
#include "model/vxcleaner.h"

namespace
{

const QString UuidKey = QStringLiteral("uuid");
const QString NameKey = QStringLiteral("name");
const QString ActionsKey = QStringLiteral("actions");
const QString SubroutineNameParam = QStringLiteral("subroutine_name");

// The steps that call a sub-routine by name.
bool callsSubroutine(const QString &identifier)
{
    return identifier == QLatin1String("vermilox.run.gosub");
}

} // namespace

VXSubroutine::VXSubroutine()
    : m_uuid(VXModelText::newUUID())
    , m_name(VXModelText::localized("Untitled"))
{
}

VXSubroutine::VXSubroutine(const QVariantMap &dictionary)
    : VXSubroutine()
{
    setWithDictionary(dictionary);
}

void VXSubroutine::notifyObjectChanged(const QString &key)
{
    Observable::notifyObjectChanged(key);
    // The list may hold new steps after a change under this key. Steps connected earlier are
    // visited again, and Qt::UniqueConnection keeps them from signalling twice.
    if (key == RQItemsKey)
        observeSteps();
    emit contentsChanged();
}

void VXSubroutine::observeSteps()
{
    // A step taken out of the list may still tell of a change: that costs at most a needless
    // write of the cleaner.
    for (const StepPtr &step : items())
        connect(step.get(), &Observable::objectChanged, this, &VXSubroutine::contentsChanged,
            Qt::UniqueConnection);
}

VXSubroutinePtr VXSubroutine::subroutineWithName(const QString &name)
{
    auto routine = std::make_shared<VXSubroutine>();
    // Written directly, without a notice: nobody can be connected to a routine made one line
    // earlier.
    routine->m_name = name;
    return routine;
}

VXSubroutinePtr VXSubroutine::subroutineWithDictionary(const QVariantMap &dictionary)
{
    return std::make_shared<VXSubroutine>(dictionary);
}

QVariantMap VXSubroutine::dictionary() const
{
    const QVariantList actions
        = mapped<QVariantList>([](const StepPtr &step) { return step->dictionary(); });
    return { { UuidKey, m_uuid }, { NameKey, m_name }, { ActionsKey, actions } };
}

void VXSubroutine::setWithDictionary(const QVariantMap &dictionary)
{
    // An absent name or uuid leaves the present value alone.
    if (auto name = VXPlistValue::string(dictionary, NameKey))
        setName(*name);
    if (auto uuid = VXPlistValue::string(dictionary, UuidKey))
        setUuid(*uuid);
    const QVariantList actions
        = VXPlistValue::array(dictionary, ActionsKey).value_or(QVariantList());
    QList<StepPtr> steps;
    steps.reserve(actions.size());
    for (const QVariant &entry : actions) {
        // Only a dictionary describes a step; anything else in the list is not one.
        if (entry.typeId() == QMetaType::QVariantMap)
            steps.append(Step::atomWithDictionary(entry.toMap()));
    }
    // Steps are appended, so a second call with the same dictionary doubles them. With nothing to
    // add, the list is left untouched.
    if (!steps.isEmpty())
        addObjectsFromArray(steps);
}

QString VXSubroutine::description() const
{
    return vx::describe(dictionary());
}

void VXSubroutine::renameSubroutineActions(const QString &oldName, const QString &newName)
{
    for (const StepPtr &step : items()) {
        if (callsSubroutine(step->identifier())
            && step->namedParam(SubroutineNameParam).toString() == oldName
            && step->namedParam(SubroutineNameParam).typeId() == QMetaType::QString)
            step->setParamValue(newName, SubroutineNameParam);
    }
}

void VXSubroutine::setUuid(const QString &uuid)
{
    m_uuid = uuid;
    notifyObjectChanged(UuidKey);
}

void VXSubroutine::setName(const QString &name)
{
    // Steps that call this routine keep the old name; renameSubroutineActions() has to be run on
    // each routine that holds such steps.
    m_name = name;
    notifyObjectChanged(NameKey);
}

VXCleaner *VXSubroutine::parentCleaner() const
{
    return m_parent.data();
}

void VXSubroutine::setParentCleaner(VXCleaner *parent)
{
    m_parent = parent;
}
