/*
 * Holds a cleaner's fields and its routines, converts them to and from a dictionary, and reports
 * changes. The "main" routine lives apart in m_main, the others in m_subroutines, and
 * allRoutinesArray joins them. The field setters go through notifyObjectChanged, which adds
 * contentsChanged to the base notification; changes inside a routine arrive through the
 * connections made by observeSubroutine. Code that puts a routine into m_subroutines must then
 * call updateSubroutinesWithParent, or the routine lacks this parent and its changes go unnoticed
 * here.
 */
#include "model/vxcleaner.h"

#include "model/modelservices.h"
#include "model/modeltext.h"
#include "model/plistvalue.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"

namespace
{

const QString VersionKey = QStringLiteral("version");
const QString MinRequiredKey = QStringLiteral("min_required");
const QString UuidKey = QStringLiteral("uuid");
const QString NameKey = QStringLiteral("name");
const QString AuthorKey = QStringLiteral("author");
const QString DescriptionKey = QStringLiteral("description");
const QString UserVersionKey = QStringLiteral("user_version");
const QString RevisionKey = QStringLiteral("revision");
const QString SubListKey = QStringLiteral("sub_list");
const QString MainName = QStringLiteral("main");
// The lowest application version that reads the format this model writes.
const QString MinRequiredVersion = QStringLiteral("7.0");

} // namespace

VXCleaner::VXCleaner()
    : m_uuid(VXModelText::newUUID())
    , m_name(VXModelText::localized("Untitled"))
    , m_author(VXModelServices::userFullName())
    , m_main(VXSubroutine::subroutineWithName(MainName))
{
    // Wired by hand, because updateSubroutinesWithParent covers only the listed routines and not
    // main.
    m_main->setParentCleaner(this);
    observeSubroutine(m_main);
}

VXCleaner::VXCleaner(const QVariantMap &dictionary)
    : VXCleaner()
{
    // The delegated constructor has already built a complete default cleaner, so a refused
    // dictionary still leaves a usable object and the answer is not needed here.
    setWithDictionary(dictionary);
    updateSubroutinesWithParent();
}

VXCleaner::~VXCleaner() = default;

VXCleanerPtr VXCleaner::defaultCleaner()
{
    return std::make_shared<VXCleaner>();
}

VXCleanerPtr VXCleaner::cleanerWithDictionary(const QVariantMap &dictionary)
{
    return std::make_shared<VXCleaner>(dictionary);
}

QVariantMap VXCleaner::dictionary() const
{
    QVariantList routines;
    routines.reserve(m_subroutines.size() + 1);
    for (const VXSubroutinePtr &routine : allRoutinesArray())
        routines.append(routine->dictionary());
    // Description and user version are always written, empty when unset.
    const auto text = [](const QString &s) { return s.isNull() ? QStringLiteral("") : s; };
    return {
        { VersionKey, qint64(m_formatVersion) },
        { MinRequiredKey, MinRequiredVersion },
        { UuidKey, m_uuid },
        { NameKey, m_name },
        { AuthorKey, m_author },
        { DescriptionKey, text(m_userDescription) },
        { UserVersionKey, text(m_userVersion) },
        { RevisionKey, qint64(m_revision) },
        { SubListKey, routines },
    };
}

bool VXCleaner::setWithDictionary(const QVariantMap &dictionary)
{
    const qint64 version = VXPlistValue::integer(dictionary, VersionKey).value_or(0);
    // Tested before any field is touched, which is what lets a refusal leave the cleaner as it
    // was. A missing version reads as 0 and is refused too.
    if (version != CurrentFormatVersion) {
        vx::log("Encountered a dictionary with file version (%d) is unknown", version);
        vx::log("Marked as requiring: %@", dictionary.value(MinRequiredKey));
        return false;
    }
    // The cast loses nothing, since version equals CurrentFormatVersion by now.
    setFormatVersion(qint32(version));
    // Missing text keys read as empty, as a missing value would.
    setUuid(VXPlistValue::string(dictionary, UuidKey).value_or(QString()));
    setName(VXPlistValue::string(dictionary, NameKey).value_or(QString()));
    setAuthor(VXPlistValue::string(dictionary, AuthorKey).value_or(QString()));
    setUserDescription(VXPlistValue::string(dictionary, DescriptionKey).value_or(QString()));
    setUserVersion(VXPlistValue::string(dictionary, UserVersionKey).value_or(QString()));
    setRevision(qint32(VXPlistValue::integer(dictionary, RevisionKey).value_or(0)));

    // Empties the further routines only. Main changes just when an entry bears that name, so a
    // dictionary without one keeps the present main.
    clearSubroutines();
    const QVariantList entries
        = VXPlistValue::array(dictionary, SubListKey).value_or(QVariantList());
    for (const QVariant &entry : entries) {
        // An entry that is not a dictionary is skipped and the rest are still read.
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        VXSubroutinePtr routine = VXSubroutine::subroutineWithDictionary(entry.toMap());
        if (routine->name() == MainName)
            setMainSubroutine(routine); // a later "main" replaces an earlier one
        else
            m_subroutines.append(routine);
    }
    // The routines appended in the loop have no connections to this cleaner until this call; main
    // got its own in setMainSubroutine.
    updateSubroutinesWithParent();
    return true;
}

QString VXCleaner::description() const
{
    return vx::describe(dictionary());
}

VXCleanerPtr VXCleaner::duplicate() const
{
    // The way through the dictionary gives the copy routine objects of its own, so editing one
    // cleaner does not change the other. What the dictionary does not carry, such as signal
    // connections, is not copied.
    return cleanerWithDictionary(dictionary());
}

VXCleanerPtr VXCleaner::duplicateWithNewUUID() const
{
    VXCleanerPtr copy = duplicate();
    copy->generateNewUUIDs();
    return copy;
}

void VXCleaner::generateNewUUIDs()
{
    for (const VXSubroutinePtr &routine : std::as_const(m_subroutines))
        routine->setUuid(VXModelText::newUUID());
    setUuid(VXModelText::newUUID());
}

void VXCleaner::setMainSubroutine(VXSubroutinePtr routine)
{
    // Without this, an old main that someone still holds would go on reporting its changes through
    // this cleaner.
    if (m_main)
        disconnect(m_main.get(), nullptr, this, nullptr);
    m_main = std::move(routine);
    if (m_main) {
        m_main->setParentCleaner(this);
        observeSubroutine(m_main);
    }
    notifyObjectChanged(QStringLiteral("mainSubroutine"));
}

VXSubroutinePtr VXCleaner::subroutineWithName(const QString &name) const
{
    if (name == MainName)
        return m_main;
    for (const VXSubroutinePtr &routine : m_subroutines) {
        if (routine->name() == name)
            return routine;
    }
    vx::log("subroutineWithName:%@ failed.", name);
    return nullptr;
}

VXSubroutinePtr VXCleaner::addNewSubroutine()
{
    QStringList taken;
    for (const VXSubroutinePtr &routine : std::as_const(m_subroutines))
        taken.append(routine->name());
    QString candidate = VXModelText::localized("sub");
    const QString numbered = VXModelText::localized("sub%ld");
    // The plain name is tried first, then numbers from 1 up until one is free. With "sub" and
    // "sub1" taken, n = 1 gives "sub1" again and n = 2 gives "sub2", which ends the loop. Gaps are
    // filled: with "sub" and "sub2" taken the result is "sub1".
    for (qint64 n = 1; taken.contains(candidate); ++n)
        candidate = vx::format(numbered.toUtf8().constData(), n);
    VXSubroutinePtr routine = VXSubroutine::subroutineWithName(candidate);
    addSubroutine(routine);
    return routine;
}

void VXCleaner::addSubroutine(const VXSubroutinePtr &routine)
{
    if (!routine)
        return;
    m_subroutines.append(routine);
    updateSubroutinesWithParent();
    structureChanged();
}

void VXCleaner::removeSubroutineWithName(const QString &name)
{
    if (name == MainName)
        return;
    for (qsizetype i = 0; i < m_subroutines.size(); ++i) {
        if (m_subroutines[i]->name() == name) {
            // Disconnected while the list still holds it: the routine may live on in another
            // shared pointer and would otherwise keep signalling through this cleaner.
            disconnect(m_subroutines[i].get(), nullptr, this, nullptr);
            m_subroutines.removeAt(i);
            break;
        }
    }
    structureChanged();
}

bool VXCleaner::renameSubroutine(const QString &oldName, const QString &newName)
{
    if (oldName == MainName || newName == MainName) {
        VXModelServices::beep();
        return false;
    }
    // Main is included, as its steps can call the other routines. The steps are updated before the
    // routine itself, so the calls already use the new name when setName runs.
    for (const VXSubroutinePtr &routine : allRoutinesArray())
        routine->renameSubroutineActions(oldName, newName);
    for (const VXSubroutinePtr &routine : std::as_const(m_subroutines)) {
        if (routine->name() == oldName) {
            routine->setName(newName);
            break;
        }
    }
    return true;
}

void VXCleaner::setSubroutineArray(const QList<VXSubroutinePtr> &routines)
{
    clearSubroutines();
    for (const VXSubroutinePtr &routine : routines) {
        if (routine)
            m_subroutines.append(routine);
    }
    updateSubroutinesWithParent();
    emit contentsChanged();
}

QList<VXSubroutinePtr> VXCleaner::allRoutinesArray() const
{
    QList<VXSubroutinePtr> all;
    all.reserve(m_subroutines.size() + 1);
    all.append(m_main);
    all.append(m_subroutines);
    return all;
}

void VXCleaner::updateSubroutinesWithParent()
{
    // Runs again over routines that are wired already; observeSubroutine makes unique connections,
    // so nothing is connected twice.
    for (const VXSubroutinePtr &routine : std::as_const(m_subroutines)) {
        routine->setParentCleaner(this);
        observeSubroutine(routine);
    }
}

void VXCleaner::structureChanged()
{
    // The notification is for listeners that are not connected to this cleaner; it names no
    // object, so they cannot tell which one changed. The signal serves those connected to this
    // very cleaner.
    vx::NotificationCenter::local().post(VXCleanerStructureChangedNotification);
    emit contentsChanged();
}

void VXCleaner::notifyObjectChanged(const QString &key)
{
    // The field setters all end here, so this one override is enough to make contentsChanged
    // follow each of them.
    Observable::notifyObjectChanged(key);
    emit contentsChanged();
}

void VXCleaner::bumpRevision()
{
    // Goes through the setter so that the new revision is announced like other field changes.
    setRevision(m_revision + 1);
}

void VXCleaner::verifyDefaultValues()
{
    // Assigned directly and not through the setters, so turning a null text into an empty one is
    // not announced as a change.
    if (m_userDescription.isNull())
        m_userDescription = QLatin1String("");
    if (m_userVersion.isNull())
        m_userVersion = QLatin1String("");
}

void VXCleaner::setUuid(const QString &uuid)
{
    m_uuid = uuid;
    notifyObjectChanged(UuidKey);
}

void VXCleaner::setName(const QString &name)
{
    m_name = name;
    notifyObjectChanged(NameKey);
}

void VXCleaner::setAuthor(const QString &author)
{
    m_author = author;
    notifyObjectChanged(AuthorKey);
}

void VXCleaner::setUserDescription(const QString &description)
{
    m_userDescription = description;
    notifyObjectChanged(QStringLiteral("userDescription"));
}

void VXCleaner::setUserVersion(const QString &version)
{
    m_userVersion = version;
    notifyObjectChanged(QStringLiteral("userVersion"));
}

void VXCleaner::setFormatVersion(qint32 version)
{
    m_formatVersion = version;
    notifyObjectChanged(QStringLiteral("formatVersion"));
}

void VXCleaner::setRevision(qint32 revision)
{
    m_revision = revision;
    notifyObjectChanged(RevisionKey);
}

void VXCleaner::observeSubroutine(const VXSubroutinePtr &routine)
{
    // objectChanged passes through subroutineChanged, which looks at the key, while
    // contentsChanged is forwarded as it is. The connections must be unique because each
    // addSubroutine call wires the whole list again: otherwise, after three additions, the first
    // routine would report every change three times.
    connect(routine.get(), &Observable::objectChanged, this, &VXCleaner::subroutineChanged,
        Qt::UniqueConnection);
    connect(routine.get(), &VXSubroutine::contentsChanged, this, &VXCleaner::contentsChanged,
        Qt::UniqueConnection);
}

void VXCleaner::clearSubroutines()
{
    // Cuts only what runs from the routine to this cleaner; other listeners of the routine stay
    // connected.
    for (const VXSubroutinePtr &routine : std::as_const(m_subroutines))
        disconnect(routine.get(), nullptr, this, nullptr);
    m_subroutines.clear();
}

void VXCleaner::subroutineChanged(const QString &key)
{
    // The editor's routine list and the call steps' menus show routines by name.
    if (key == NameKey)
        structureChanged();
}
