/*
 * Teaches the keyed archiver how to write and read steps, subroutines, cleaners and groups. Each
 * registration ties a shared-pointer type to an archived class name, its superclass names, an
 * encoder and a decoder. The types nest: a cleaner encodes its subroutines as objects, a
 * subroutine its steps, a group list its groups and a group its items, so decoding a whole tree
 * relies on all the registrations being in place. registerClasses() makes them together and has to
 * run before such an archive is written or read.
 */
#include "model/modelarchiving.h"

#include "model/modeltext.h"
#include "model/observablelistcoding.h"
#include "model/vxcleaner.h"
#include "model/vxgrouplist.h"
#include "platform/core/keyedarchiver.h"
#include "platform/core/log.h"

#include <mutex>

namespace VXModelArchiving
{

namespace
{

    // Superclass names written with the registered classes, nearest ancestor first; the list-like
    // types name RQArray before NSObject.
    const QString NSObjectClass = QStringLiteral("NSObject");
    const QString ObservableListClass = QStringLiteral("RQArray");

    // The archived value of a key when it is a string.
    std::optional<QString> decodeString(vx::KeyedUnarchiver &unarchiver, const QString &key)
    {
        // A missing key and a value of another type both give no value, so callers can keep a
        // default. An archived empty string is different: it is returned and does replace the
        // default.
        if (!unarchiver.containsValue(key))
            return std::nullopt;
        const QVariant value = unarchiver.decodeObject(key);
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    }

    void registerActionAtom()
    {
        vx::KeyedArchiver::registerClass<StepPtr>(
            QStringLiteral("VXActionAtom"), { NSObjectClass },
            [](const StepPtr &step, vx::KeyedArchiver &archiver) {
                // The encoder and the decoder below must use the same key strings. Renaming one
                // would make the value look missing in archives that were already written.
                archiver.encodeObject(step->identifier(), QStringLiteral("identifier"));
                archiver.encodeObject(step->userNote(), QStringLiteral("user_note"));
                archiver.encodeBool(step->enabled(), QStringLiteral("enabled"));
                archiver.encodeBool(step->collapsed(), QStringLiteral("collapsed"));
                archiver.encodeBool(step->showNote(), QStringLiteral("show_note"));
                archiver.encodeObject(step->parameters(), QStringLiteral("parameters"));
                archiver.encodeDouble(step->userSize(), QStringLiteral("user_size"));
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<StepPtr> {
                // Decoding starts from a fresh atom, and its identifier, note and parameters are
                // replaced only when the archive holds a value of the right type. The flags and
                // the size are set unconditionally.
                StepPtr step = Step::atom();
                if (auto identifier = decodeString(unarchiver, QStringLiteral("identifier")))
                    step->setIdentifier(*identifier);
                if (auto note = decodeString(unarchiver, QStringLiteral("user_note")))
                    step->setUserNote(*note);
                // A missing flag reads as off, "enabled" included.
                step->setEnabled(unarchiver.decodeBool(QStringLiteral("enabled")));
                step->setCollapsed(unarchiver.decodeBool(QStringLiteral("collapsed")));
                step->setShowNote(unarchiver.decodeBool(QStringLiteral("show_note")));
                if (auto parameters
                    = decodeArchivedValue<QVariantMap>(unarchiver, QStringLiteral("parameters")))
                    step->setParameters(*parameters);
                step->setUserSize(unarchiver.decodeDouble(QStringLiteral("user_size")));
                return step;
            });
    }

    void registerSubroutine()
    {
        vx::KeyedArchiver::registerClass<VXSubroutinePtr>(
            QStringLiteral("VXSubroutine"), { ObservableListClass, NSObjectClass },
            [](const VXSubroutinePtr &routine, vx::KeyedArchiver &archiver) {
                // The steps are written by the shared list coding and not under a key of this
                // class; decodeRQArrayItems() is its counterpart below.
                encodeRQArrayItems(*routine, archiver);
                archiver.encodeObject(routine->uuid(), QStringLiteral("uuid"));
                archiver.encodeObject(routine->name(), QStringLiteral("name"));
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<VXSubroutinePtr> {
                auto routine = std::make_shared<VXSubroutine>();
                // The routine is newly made, so adding the decoded steps to it keeps them in the
                // order of the archive.
                routine->addObjectsFromArray(decodeRQArrayItems<StepPtr>(unarchiver));
                // Without an archived uuid or name, the routine keeps what a new VXSubroutine has.
                if (auto uuid = decodeString(unarchiver, QStringLiteral("uuid")))
                    routine->setUuid(*uuid);
                if (auto name = decodeString(unarchiver, QStringLiteral("name")))
                    routine->setName(*name);
                return routine;
            });
    }

    void registerCleaner()
    {
        vx::KeyedArchiver::registerClass<VXCleanerPtr>(
            QStringLiteral("VXCleaner"), { NSObjectClass },
            [](const VXCleanerPtr &cleaner, vx::KeyedArchiver &archiver) {
                // The version is what the decoder checks before it reads anything else, so it has
                // to be written with each cleaner.
                archiver.encodeInt32(cleaner->formatVersion(), QStringLiteral("version"));
                archiver.encodeObject(cleaner->uuid(), QStringLiteral("uuid"));
                archiver.encodeObject(cleaner->name(), QStringLiteral("name"));
                archiver.encodeObject(cleaner->author(), QStringLiteral("author"));
                archiver.encodeObject(cleaner->userDescription(), QStringLiteral("description"));
                archiver.encodeObject(cleaner->userVersion(), QStringLiteral("user_version"));
                archiver.encodeInt32(cleaner->revision(), QStringLiteral("revision"));
                archiver.encodeObject(
                    QVariant::fromValue(cleaner->mainSubroutine()), QStringLiteral("sub_main"));
                // Each pointer is wrapped in a QVariant, so the list is archived as a plain array
                // of subroutine objects. The main subroutine is not added here; it has its own
                // key.
                QVariantList routines;
                for (const VXSubroutinePtr &routine : cleaner->subroutineArray())
                    routines.append(QVariant::fromValue(routine));
                archiver.encodeObject(routines, QStringLiteral("sub_list"));
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<VXCleanerPtr> {
                // Versions up to 3 belong to VX6Cleaner and are refused, as are versions newer
                // than this code knows. No cleaner is made in either case, so an archive with
                // other rules is never half read.
                const qint32 version = unarchiver.decodeInt32(QStringLiteral("version"));
                if (version <= 3) {
                    vx::log("Use VX6Cleaner to convert older archives");
                    return std::nullopt;
                }
                if (version > VXCleaner::CurrentFormatVersion)
                    return std::nullopt;
                VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
                // The archived number is kept as it is. Should CurrentFormatVersion rise to 5, a
                // version 4 archive would still pass the checks above and come out marked as 4.
                cleaner->setFormatVersion(version);
                if (auto uuid = decodeString(unarchiver, QStringLiteral("uuid")))
                    cleaner->setUuid(*uuid);
                if (auto name = decodeString(unarchiver, QStringLiteral("name")))
                    cleaner->setName(*name);
                // Author, description and user version have explicit fallbacks, so a missing one
                // does not keep the default cleaner's text. The uuid and the name above do keep
                // the default's.
                cleaner->setAuthor(decodeString(unarchiver, QStringLiteral("author"))
                                       .value_or(VXModelText::localized("Unknown")));
                cleaner->setUserDescription(decodeString(unarchiver, QStringLiteral("description"))
                                                .value_or(QStringLiteral("")));
                cleaner->setUserVersion(decodeString(unarchiver, QStringLiteral("user_version"))
                                            .value_or(QStringLiteral("")));
                cleaner->setRevision(unarchiver.decodeInt32(QStringLiteral("revision")));
                if (auto main
                    = decodeArchivedValue<VXSubroutinePtr>(unarchiver, QStringLiteral("sub_main")))
                    cleaner->setMainSubroutine(*main);
                if (auto list
                    = decodeArchivedValue<QVariantList>(unarchiver, QStringLiteral("sub_list"))) {
                    // Elements that are not subroutines are left out and the rest keep their
                    // order, so two routines around a foreign object give a list of two.
                    QList<VXSubroutinePtr> routines;
                    for (const QVariant &value : *list) {
                        if (value.metaType() == QMetaType::fromType<VXSubroutinePtr>())
                            routines.append(value.value<VXSubroutinePtr>());
                    }
                    // An archived list replaces the default's even when it ends up empty; only a
                    // missing or mistyped "sub_list" leaves the default's list in place.
                    cleaner->setSubroutineArray(routines);
                }
                // This comes last, once the main subroutine and the list are both set, because the
                // decoded routines were built on their own, without knowing their cleaner.
                cleaner->updateSubroutinesWithParent();
                return cleaner;
            });
    }

    void registerGroups()
    {
        vx::KeyedArchiver::registerClass<VXGroupItemPtr>(
            QStringLiteral("VXGroupItem"), { NSObjectClass },
            [](const VXGroupItemPtr &entry, vx::KeyedArchiver &archiver) {
                archiver.encodeObject(QVariant::fromValue(entry->color()), QStringLiteral("color"));
                archiver.encodeObject(entry->token(), QStringLiteral("token"));
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<VXGroupItemPtr> {
                // An item is made even when something is missing: the token falls back to an empty
                // string, and the colour is passed on as an optional that may hold nothing.
                return VXGroupItem::itemWithToken(
                    decodeString(unarchiver, QStringLiteral("token")).value_or(QString()),
                    decodeArchivedValue<vx::Color>(unarchiver, QStringLiteral("color")));
            });
        vx::KeyedArchiver::registerClass<VXGroupPtr>(
            QStringLiteral("VXGroup"), { ObservableListClass, NSObjectClass },
            [](const VXGroupPtr &group, vx::KeyedArchiver &archiver) {
                encodeRQArrayItems(*group, archiver);
                archiver.encodeObject(group->groupName(), QStringLiteral("groupName"));
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<VXGroupPtr> {
                VXGroupPtr group = VXGroup::group();
                // The items are decoded through their own registration above, so VXGroupItem must
                // be registered by the time a group is read.
                group->addObjectsFromArray(decodeRQArrayItems<VXGroupItemPtr>(unarchiver));
                if (auto name = decodeString(unarchiver, QStringLiteral("groupName")))
                    group->setGroupName(*name);
                return group;
            });
        vx::KeyedArchiver::registerClass<VXGroupListPtr>(
            QStringLiteral("VXGroupList"), { ObservableListClass, NSObjectClass },
            [](const VXGroupListPtr &list, vx::KeyedArchiver &archiver) {
                // A group list archives nothing but its items; a new property of the list would
                // need a key here and a matching read in the decoder.
                encodeRQArrayItems(*list, archiver);
            },
            [](vx::KeyedUnarchiver &unarchiver) -> std::optional<VXGroupListPtr> {
                VXGroupListPtr list = VXGroupList::defaultGroupList();
                list->addObjectsFromArray(decodeRQArrayItems<VXGroupPtr>(unarchiver));
                return list;
            });
    }

} // namespace

void registerClasses()
{
    // The flag is shared by all calls, so registerClasses() may be called from several places.
    // Later calls do nothing, and a call made while the first is still running waits until the
    // registrations are complete.
    static std::once_flag once;
    std::call_once(once, [] {
        registerActionAtom();
        registerSubroutine();
        registerCleaner();
        registerGroups();
    });
}

} // namespace VXModelArchiving
