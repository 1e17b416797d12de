/*
 * Teaches the keyed archiver to write and read the older cleaner and group objects. Each
 * registration ties a class name and its parent classes to an encoder and a decoder, which must
 * agree on their keys. Objects nest: a cleaner list holds cleaners, a cleaner its subroutines, a
 * subroutine its steps, and group lists, groups and items do likewise. prepareUnarchiver() makes
 * sure the classes are registered, then sets the name mapping and the fallback on one unarchiver,
 * so it has to run before that unarchiver decodes anything.
 */
#include "model/legacy/vx6archiving.h"

#include "model/legacy/vx6model.h"
#include "model/modeltext.h"
#include "model/observablelistcoding.h"
#include "platform/core/keyedarchiver.h"
#include "platform/core/log.h"

#include <mutex>

namespace VX6Archiving
{

namespace
{

    const QString NSObjectClass = QStringLiteral("NSObject");
    const QString ObservableListClass = QStringLiteral("RQArray");
    // Used both to register the placeholder and as the delegate's answer, so the two cannot drift
    // apart.
    const QString PlainObjectClass = QStringLiteral("VX6PlainObject");

    // Archived name -> the class it is decoded as.
    const QList<std::pair<QString, QString>> &classNameMap()
    {
        // Each name on the right has a registration below under the same spelling. A further
        // archived class needs both a row here and a registration; with the registration alone,
        // its old name would not lead to it.
        static const QList<std::pair<QString, QString>> map {
            { QStringLiteral("VXCleanerList"), QStringLiteral("VX6CleanerList") },
            { QStringLiteral("VXCleaner"), QStringLiteral("VX6Cleaner") },
            { QStringLiteral("VXSubroutine"), QStringLiteral("VX6Subroutine") },
            { QStringLiteral("VXActionAtom"), QStringLiteral("VX6ActionAtom") },
            { QStringLiteral("VXGroupList"), QStringLiteral("VX6GroupList") },
            { QStringLiteral("VXGroup"), QStringLiteral("VX6Group") },
            { QStringLiteral("VXGroupItem"), QStringLiteral("VX6GroupItem") },
        };
        return map;
    }

    // Registers the step and the subroutine that holds steps. The template argument is the shared
    // pointer, so that is the type a decoded value carries and the type readers must ask for.
    void registerSteps()
    {
        vx::KeyedArchiver::registerClass<VX6ActionAtomPtr>(
            QStringLiteral("VX6ActionAtom"), { NSObjectClass },
            [](const VX6ActionAtomPtr &step, vx::KeyedArchiver &archiver) {
                archiver.encodeObject(step->identifier, QStringLiteral("identifier"));
                archiver.encodeObject(step->userNote, QStringLiteral("userNote"));
                archiver.encodeBool(step->enabled, QStringLiteral("enabled"));
                archiver.encodeBool(step->collapsed, QStringLiteral("collapsed"));
                archiver.encodeBool(step->showNote, QStringLiteral("showNote"));
                archiver.encodeDouble(step->userSize, QStringLiteral("userSize"));
                archiver.encodeObject(step->parameters, QStringLiteral("parameters"));
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<VX6ActionAtomPtr> {
                // Decoding starts from a new object, and a text or map that does not come back as
                // the expected type leaves that object's own default in place.
                auto step = std::make_shared<VX6ActionAtom>();
                if (auto value
                    = decodeArchivedValue<QString>(unarchiver, QStringLiteral("identifier")))
                    step->identifier = *value;
                if (auto value
                    = decodeArchivedValue<QString>(unarchiver, QStringLiteral("userNote")))
                    step->userNote = *value;
                // A flag that is missing keeps its default: an old step is enabled unless it
                // says otherwise.
                const auto flag = [&](const char *key, bool &field) {
                    // The key is tested first because decodeBool() returns a plain bool, which
                    // cannot tell a missing flag from one stored as false.
                    if (unarchiver.containsValue(QString::fromLatin1(key)))
                        field = unarchiver.decodeBool(QString::fromLatin1(key));
                };
                flag("enabled", step->enabled);
                flag("collapsed", step->collapsed);
                flag("showNote", step->showNote);
                step->userSize = unarchiver.decodeDouble(QStringLiteral("userSize"));
                if (auto value
                    = decodeArchivedValue<QVariantMap>(unarchiver, QStringLiteral("parameters")))
                    step->parameters = *value;
                return step;
            });
        // A subroutine is archived as a list with extras: its steps go in as the items of its
        // parent class "RQArray", with the uuid and name beside them under their own keys.
        vx::KeyedArchiver::registerClass<VX6SubroutinePtr>(
            QStringLiteral("VX6Subroutine"), { ObservableListClass, NSObjectClass },
            [](const VX6SubroutinePtr &routine, vx::KeyedArchiver &archiver) {
                encodeRQArrayItems(routine->steps, archiver);
                archiver.encodeObject(routine->uuid, QStringLiteral("uuid"));
                archiver.encodeObject(routine->name, QStringLiteral("name"));
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<VX6SubroutinePtr> {
                auto routine = std::make_shared<VX6Subroutine>();
                // Must mirror the encodeRQArrayItems() call in the encoder, with the step pointer
                // as the item type.
                routine->steps = decodeRQArrayItems<VX6ActionAtomPtr>(unarchiver);
                if (auto value = decodeArchivedValue<QString>(unarchiver, QStringLiteral("uuid")))
                    routine->uuid = *value;
                if (auto value = decodeArchivedValue<QString>(unarchiver, QStringLiteral("name")))
                    routine->name = *value;
                return routine;
            });
    }

    // Registers the cleaner and the list of cleaners. Unlike a subroutine, a cleaner is a plain
    // object: its main routine and its further routines are stored under separate keys.
    void registerCleaners()
    {
        vx::KeyedArchiver::registerClass<VX6CleanerPtr>(
            QStringLiteral("VX6Cleaner"), { NSObjectClass },
            [](const VX6CleanerPtr &cleaner, vx::KeyedArchiver &archiver) {
                // Two versions are kept apart: "version" is the number of the format,
                // "userVersion" is a text belonging to the cleaner.
                archiver.encodeInt32(cleaner->formatVersion, QStringLiteral("version"));
                archiver.encodeObject(cleaner->uuid, QStringLiteral("uuid"));
                archiver.encodeObject(cleaner->name, QStringLiteral("name"));
                archiver.encodeObject(cleaner->author, QStringLiteral("author"));
                archiver.encodeObject(cleaner->userDescription, QStringLiteral("description"));
                archiver.encodeObject(cleaner->userVersion, QStringLiteral("userVersion"));
                archiver.encodeInt32(cleaner->revision, QStringLiteral("revision"));
                archiver.encodeObject(
                    QVariant::fromValue(cleaner->mainSubroutine), QStringLiteral("subMain"));
                // The typed list is repacked as a QVariantList because the decoder asks for that
                // type under "subList"; each element keeps its pointer type inside the QVariant.
                QVariantList routines;
                for (const VX6SubroutinePtr &routine : cleaner->subList)
                    routines.append(QVariant::fromValue(routine));
                archiver.encodeObject(routines, QStringLiteral("subList"));
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<VX6CleanerPtr> {
                auto cleaner = std::make_shared<VX6Cleaner>();
                cleaner->formatVersion = unarchiver.decodeInt32(QStringLiteral("version"));
                // Reads one text and falls back to the given one. The fallback may be the field
                // itself, as for "uuid" and "name": value_or() makes its own copy before the
                // assignment, so a cleaner archived without a name gets its "Untitled" back.
                const auto text = [&](const char *key, QString &field, const QString &absent) {
                    field = decodeArchivedValue<QString>(unarchiver, QString::fromLatin1(key))
                                .value_or(absent);
                };
                text("uuid", cleaner->uuid, cleaner->uuid); // a new uuid when absent
                text("name", cleaner->name, cleaner->name); // "Untitled" when absent
                text("author", cleaner->author, VXModelText::localized("Unknown"));
                text("description", cleaner->userDescription, QString(""));
                text("userVersion", cleaner->userVersion, QStringLiteral("1.0"));
                cleaner->revision = unarchiver.decodeInt32(QStringLiteral("revision"));
                // When no main routine can be read, the cleaner keeps the one it was constructed
                // with.
                if (auto main
                    = decodeArchivedValue<VX6SubroutinePtr>(unarchiver, QStringLiteral("subMain")))
                    cleaner->mainSubroutine = *main;
                // Elements of another type are passed over, such as the VX6PlainObject left by an
                // unknown class; value() would turn them into null pointers in subList. The loop
                // runs over a list returned by value, which lives until the loop ends.
                for (const QVariant &value :
                    decodeArchivedValue<QVariantList>(unarchiver, QStringLiteral("subList"))
                        .value_or(QVariantList()))
                    if (value.metaType() == QMetaType::fromType<VX6SubroutinePtr>())
                        cleaner->subList.append(value.value<VX6SubroutinePtr>());
                // Comes last, when the main routine and subList have their final contents; a
                // routine put in afterwards would be missed by this call.
                cleaner->adoptSubroutines();
                return cleaner;
            });
        // The list has no keys of its own: everything it stores is its items, in the form shared
        // by the "RQArray" classes.
        vx::KeyedArchiver::registerClass<VX6CleanerListPtr>(
            QStringLiteral("VX6CleanerList"), { ObservableListClass, NSObjectClass },
            [](const VX6CleanerListPtr &list, vx::KeyedArchiver &archiver) {
                encodeRQArrayItems(list->items, archiver);
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<VX6CleanerListPtr> {
                auto list = std::make_shared<VX6CleanerList>();
                list->items = decodeRQArrayItems<VX6CleanerPtr>(unarchiver);
                return list;
            });
    }

    // Registers the three levels of the group model. Items are plain objects with a token and a
    // color, while groups and group lists store their children as array items.
    void registerGroups()
    {
        vx::KeyedArchiver::registerClass<VX6GroupItemPtr>(
            QStringLiteral("VX6GroupItem"), { NSObjectClass },
            [](const VX6GroupItemPtr &item, vx::KeyedArchiver &archiver) {
                archiver.encodeObject(item->token, QStringLiteral("token"));
                // The color is wrapped as a vx::Color value, and the decoder asks for exactly that
                // type; anything else leaves the new item's default color.
                archiver.encodeObject(QVariant::fromValue(item->color), QStringLiteral("color"));
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<VX6GroupItemPtr> {
                auto item = std::make_shared<VX6GroupItem>();
                if (auto value = decodeArchivedValue<QString>(unarchiver, QStringLiteral("token")))
                    item->token = *value;
                if (auto value
                    = decodeArchivedValue<vx::Color>(unarchiver, QStringLiteral("color")))
                    item->color = *value;
                return item;
            });
        vx::KeyedArchiver::registerClass<VX6GroupPtr>(
            QStringLiteral("VX6Group"), { ObservableListClass, NSObjectClass },
            [](const VX6GroupPtr &group, vx::KeyedArchiver &archiver) {
                encodeRQArrayItems(group->items, archiver);
                archiver.encodeObject(group->groupName, QStringLiteral("groupName"));
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<VX6GroupPtr> {
                auto group = std::make_shared<VX6Group>();
                // The items are read as group items, so a group and its encoder must keep to that
                // one child type.
                group->items = decodeRQArrayItems<VX6GroupItemPtr>(unarchiver);
                if (auto value
                    = decodeArchivedValue<QString>(unarchiver, QStringLiteral("groupName")))
                    group->groupName = *value;
                return group;
            });
        vx::KeyedArchiver::registerClass<VX6GroupListPtr>(
            QStringLiteral("VX6GroupList"), { ObservableListClass, NSObjectClass },
            [](const VX6GroupListPtr &list, vx::KeyedArchiver &archiver) {
                encodeRQArrayItems(list->groups, archiver);
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<VX6GroupListPtr> {
                auto list = std::make_shared<VX6GroupList>();
                list->groups = decodeRQArrayItems<VX6GroupPtr>(unarchiver);
                return list;
            });
    }

    // Registers the placeholder by value, not by shared pointer like the model classes. Its
    // encoder writes nothing and its decoder reads nothing, so whatever the unknown object held is
    // dropped.
    void registerPlainObject()
    {
        vx::KeyedArchiver::registerClass<VX6PlainObject>(
            PlainObjectClass, { NSObjectClass }, [](const VX6PlainObject &, vx::KeyedArchiver &) {},
            [](vx::KeyedUnarchiver &) -> std::optional<VX6PlainObject> {
                return VX6PlainObject {};
            });
    }

} // namespace

void registerClasses()
{
    // Callers arriving at the same time wait until the first has registered everything, so none
    // goes on with half of the classes.
    static std::once_flag once;
    std::call_once(once, [] {
        registerSteps();
        registerCleaners();
        registerGroups();
        registerPlainObject();
    });
}

void prepareUnarchiver(vx::KeyedUnarchiver &unarchiver, QStringList *unknownClasses)
{
    // Needed before the mapping is used, since both the mapped names and the placeholder refer to
    // classes registered here.
    registerClasses();
    // The arguments run opposite to the pair: the class to decode as comes first, the archived
    // name second. An object archived as "VXCleaner" is thus built by the "VX6Cleaner" decoder.
    // The mapping is set on this unarchiver alone.
    for (const auto &[archivedName, className] : classNameMap())
        unarchiver.setClassName(className, archivedName);
    // The delegate keeps the bare pointer, so the caller's list must outlive all decoding with
    // this unarchiver. The list fills while decoding runs and is complete only afterwards.
    unarchiver.setDelegate([unknownClasses](const QString &className, const QStringList &classes) {
        vx::log("cannotDecodeObjectOfClassName:%@ originalClasses:%@", className, classes);
        // The log line above is written for every call, but the list takes a name once, in the
        // order first met. Names already in the caller's list are kept and not added again.
        if (unknownClasses && !unknownClasses->contains(className))
            unknownClasses->append(className);
        return PlainObjectClass;
    });
}

} // namespace VX6Archiving
