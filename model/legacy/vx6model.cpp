/*
 * Reads and writes the cleaner dictionaries of the old model and keeps its routines consistent
 * when one is renamed. A cleaner reads its own fields and passes nested dictionaries down to
 * routines, which pass theirs to steps; writing goes the same way. Both older layouts end up as
 * one main routine plus a list. Each routine points back to its cleaner, and renaming relies on
 * that link to find the steps that call the routine, so it has to be set again whenever routines
 * are replaced.
 */
#include "model/legacy/vx6model.h"

#include "model/modelservices.h"
#include "model/modeltext.h"
#include "model/plistvalue.h"
#include "model/vxcleaner.h"
#include "platform/core/hexcolor.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/typedstream.h"

namespace
{

// The reserved name of the routine a cleaner runs. It is also the key that marks this routine in
// the format 2 table.
const QString MainName = QStringLiteral("main");
const QString ActionsKey = QStringLiteral("actions");
// The old camel-case spelling, as these steps store it. The conversion to the current model
// renames it to "subroutine_name".
const QString SubroutineNameParameter = QStringLiteral("subroutineName");

// The steps of this generation that call a routine by its name.
bool callsSubroutine(const QString &identifier)
{
    return identifier == QLatin1String("vermilox.gosub")
        || identifier == QLatin1String("vermilox.findtext.gosub")
        || identifier == QLatin1String("vermilox.findstyle.gosub");
}

} // namespace

// Always gives a step: whatever the dictionary lacks keeps the default of its field, so an empty
// dictionary gives an enabled step without an identifier.
VX6ActionAtomPtr VX6ActionAtom::atomWithDictionary(const QVariantMap &dictionary)
{
    auto step = std::make_shared<VX6ActionAtom>();
    step->setWithDictionary(dictionary);
    return step;
}

// Can be used on a step that already has values; a key that is missing leaves the present value
// alone.
void VX6ActionAtom::setWithDictionary(const QVariantMap &dictionary)
{
    VXPlistValue::read(dictionary, QStringLiteral("identifier"), identifier);
    VXPlistValue::read(dictionary, QStringLiteral("userNote"), userNote);
    VXPlistValue::read(dictionary, QStringLiteral("enabled"), enabled);
    VXPlistValue::read(dictionary, QStringLiteral("collapsed"), collapsed);
    VXPlistValue::read(dictionary, QStringLiteral("showNote"), showNote);
    VXPlistValue::read(dictionary, QStringLiteral("userSize"), userSize);
    VXPlistValue::read(dictionary, QStringLiteral("parameters"), parameters);
}

QVariantMap VX6ActionAtom::dictionary() const
{
    return { { QStringLiteral("identifier"), identifier }, { QStringLiteral("userNote"), userNote },
        { QStringLiteral("enabled"), enabled }, { QStringLiteral("collapsed"), collapsed },
        { QStringLiteral("showNote"), showNote }, { QStringLiteral("userSize"), userSize },
        { QStringLiteral("parameters"), parameters } };
}

// The uuid is fresh for each routine and stays unless a dictionary brings its own. Routines read
// from format 2 depend on this, as that layout passes in only a name and steps.
VX6Subroutine::VX6Subroutine()
    : uuid(VXModelText::newUUID())
    , name(VXModelText::localized("Untitled"))
{
}

VX6SubroutinePtr VX6Subroutine::subroutineWithName(const QString &name)
{
    auto routine = std::make_shared<VX6Subroutine>();
    routine->name = name;
    return routine;
}

VX6SubroutinePtr VX6Subroutine::subroutineWithDictionary(const QVariantMap &dictionary)
{
    auto routine = std::make_shared<VX6Subroutine>();
    VXPlistValue::read(dictionary, QStringLiteral("uuid"), routine->uuid);
    VXPlistValue::read(dictionary, QStringLiteral("name"), routine->name);
    // A missing list of actions counts as empty, and entries that are not dictionaries are
    // skipped, so the step list holds no null pointers.
    for (const QVariant &entry :
        VXPlistValue::array(dictionary, ActionsKey).value_or(QVariantList()))
        if (entry.typeId() == QMetaType::QVariantMap)
            routine->steps.append(VX6ActionAtom::atomWithDictionary(entry.toMap()));
    return routine;
}

QVariantMap VX6Subroutine::dictionary() const
{
    QVariantList actions;
    for (const VX6ActionAtomPtr &step : steps)
        actions.append(step->dictionary());
    return { { QStringLiteral("uuid"), uuid }, { QStringLiteral("name"), name },
        { ActionsKey, actions } };
}

void VX6Subroutine::setName(const QString &newName)
{
    // Copied before the name changes, because the steps below are matched against the old one.
    const QString oldName = name;
    name = newName;
    // A routine outside a cleaner has no callers to update, and an unchanged name is no structure
    // change, so neither posts a notification.
    if (!parent || oldName == newName)
        return;
    // Calls can come from any routine, the renamed one included, so all of them are searched. The
    // main routine may be null and is skipped in the loop.
    QList<VX6SubroutinePtr> routines { parent->mainSubroutine };
    routines.append(parent->subList);
    for (const VX6SubroutinePtr &routine : routines) {
        if (!routine)
            continue;
        for (const VX6ActionAtomPtr &step : routine->steps)
            if (callsSubroutine(step->identifier)
                && step->parameters.value(SubroutineNameParameter).toString() == oldName)
                step->parameters.insert(SubroutineNameParameter, newName);
    }
    // Posted only after every step is updated, so an observer sees the cleaner with names and
    // calls in agreement.
    vx::NotificationCenter::local().post(VXCleanerStructureChangedNotification, parent,
        { { QStringLiteral("uuid"), parent->uuid }, { QStringLiteral("subname"), newName } });
}

VX6Cleaner::VX6Cleaner()
    : uuid(VXModelText::newUUID())
    , name(VXModelText::localized("Untitled"))
    , author(VXModelServices::userFullName())
    , mainSubroutine(VX6Subroutine::subroutineWithName(MainName))
{
    // The main routine was just made without a parent. Until it is adopted, renaming a routine
    // would not reach its callers.
    adoptSubroutines();
}

// Allows for a missing main routine, but the entries of the list must not be null. The routines
// keep the cleaner's address, so the link holds only as long as this object does.
void VX6Cleaner::adoptSubroutines()
{
    if (mainSubroutine)
        mainSubroutine->parent = this;
    for (const VX6SubroutinePtr &routine : std::as_const(subList))
        routine->parent = this;
}

// Does not pass on whether the dictionary was accepted. For a refused one it returns a cleaner
// with the constructor's defaults, not null; use setWithDictionary() where the difference matters.
VX6CleanerPtr VX6Cleaner::cleanerWithDictionary(const QVariantMap &dictionary)
{
    auto cleaner = std::make_shared<VX6Cleaner>();
    cleaner->setWithDictionary(dictionary);
    return cleaner;
}

bool VX6Cleaner::setWithDictionary(const QVariantMap &dictionary)
{
    // A dictionary without a version counts as 0 and passes the check below. It matches neither
    // layout, so its plain fields are read and the list is emptied, while the main routine stays.
    const qint64 version = VXPlistValue::integer(dictionary, QStringLiteral("version")).value_or(0);
    // Tested before anything is assigned, which is what leaves the cleaner unchanged on refusal.
    if (version > FormatVersion) {
        vx::log("Encountered a dictionary with file version (%d) is unknown", version);
        vx::log("Marked as requiring: %@", dictionary.value(QStringLiteral("minRequired")));
        return false;
    }
    formatVersion = qint32(version);
    VXPlistValue::read(dictionary, QStringLiteral("uuid"), uuid);
    VXPlistValue::read(dictionary, QStringLiteral("name"), name);
    VXPlistValue::read(dictionary, QStringLiteral("author"), author);
    VXPlistValue::read(dictionary, QStringLiteral("description"), userDescription);
    VXPlistValue::read(dictionary, QStringLiteral("userVersion"), userVersion);
    if (auto value = VXPlistValue::integer(dictionary, QStringLiteral("revision")))
        revision = qint32(*value);
    vx::log("Importing %@", name);

    // The list is replaced, not merged: without this, reading into a cleaner already in use would
    // add the new routines to the old ones.
    subList.clear();
    if (version == 3) {
        // Without "subMain" the cleaner keeps the main routine it already has, which is the empty
        // one for a new cleaner.
        if (auto main = VXPlistValue::dictionary(dictionary, QStringLiteral("subMain")))
            mainSubroutine = VX6Subroutine::subroutineWithDictionary(*main);
        for (const QVariant &entry :
            VXPlistValue::array(dictionary, QStringLiteral("subList")).value_or(QVariantList()))
            if (entry.typeId() == QMetaType::QVariantMap)
                subList.append(VX6Subroutine::subroutineWithDictionary(entry.toMap()));
    } else if (version == 2) {
        // Format 2 keeps every routine, "main" among them, in one table of name -> steps. The
        // routine named "main" is the one the cleaner runs, so it becomes the main routine
        // rather than a listed one that nothing would ever call.
        const QVariantMap definitions
            = VXPlistValue::dictionary(dictionary, QStringLiteral("subroutine_defn"))
                  .value_or(QVariantMap());
        // A table with "main" and "trim" gives the main routine and one listed routine. The map is
        // walked in key order, so the list comes out sorted by name.
        for (auto it = definitions.cbegin(); it != definitions.cend(); ++it) {
            VX6SubroutinePtr routine = VX6Subroutine::subroutineWithDictionary(
                { { QStringLiteral("name"), it.key() }, { ActionsKey, it.value() } });
            if (it.key() == MainName)
                mainSubroutine = routine;
            else
                subList.append(routine);
        }
        // The routines now have the format 3 layout, and dictionary() writes this number next to
        // them. Left at 2, it would make a reader look for the old table.
        formatVersion = FormatVersion;
    }
    // Covers both layouts and has to come after them, because the routines just read have no
    // parent yet.
    adoptSubroutines();
    return true;
}

VX6SubroutinePtr VX6Cleaner::subroutineWithName(const QString &name) const
{
    // The reserved name is compared with the argument, not with the main routine's own name, and
    // the result may be null if there is no main routine.
    if (name == MainName)
        return mainSubroutine;
    for (const VX6SubroutinePtr &routine : subList)
        if (routine->name == name)
            return routine;
    vx::log("subroutineWithName:%@ failed.", name);
    return nullptr;
}

// Writes the stored format version along with "subMain" and "subList". A missing main routine is
// written as an empty dictionary, so the key is always there.
QVariantMap VX6Cleaner::dictionary() const
{
    QVariantList routines;
    for (const VX6SubroutinePtr &routine : subList)
        routines.append(routine->dictionary());
    return { { QStringLiteral("version"), formatVersion },
        { QStringLiteral("minRequired"), QStringLiteral("6.0") }, { QStringLiteral("uuid"), uuid },
        { QStringLiteral("name"), name }, { QStringLiteral("author"), author },
        { QStringLiteral("description"),
            userDescription.isNull() ? QStringLiteral("") : userDescription },
        { QStringLiteral("userVersion"), userVersion.isNull() ? QStringLiteral("") : userVersion },
        { QStringLiteral("revision"), revision },
        { QStringLiteral("subMain"),
            mainSubroutine ? mainSubroutine->dictionary() : QVariantMap() },
        { QStringLiteral("subList"), routines } };
}

bool VX6Cleaner::renameSubroutine(const QString &oldName, const QString &newName)
{
    // The main routine is found by its reserved name, so that name has to stay.
    if (oldName == MainName)
        return false;
    const VX6SubroutinePtr routine = subroutineWithName(oldName);
    if (!routine)
        return false;
    // Goes through setName() rather than the field, so that the calling steps follow and the
    // notification is sent.
    routine->setName(newName);
    return true;
}

// The tokens are written twice, alone in "list" and with their colours in "richlist". One loop
// fills both, so the same index means the same item in each.
QVariantMap VX6Group::dictionary() const
{
    QStringList tokens;
    QVariantList richList;
    for (const VX6GroupItemPtr &item : items) {
        tokens.append(item->token);
        richList.append(
            QVariantMap { { QStringLiteral("color"), vx::TypedStream::writeColor(item->color) },
                { QStringLiteral("token"), item->token },
                { QStringLiteral("hexColor"), vx::hexColor(item->color) } });
    }
    return { { QStringLiteral("name"), groupName }, { QStringLiteral("list"), tokens },
        { QStringLiteral("richlist"), richList } };
}

// Keeps the order of the groups; no groups give an empty list.
QVariantList VX6GroupList::arrayOfDictionaries() const
{
    QVariantList result;
    for (const VX6GroupPtr &group : groups)
        result.append(group->dictionary());
    return result;
}
