/*
 * Keeps settings in memory per domain and merges them with a property-list file that other
 * processes may also write. A write through UserDefaults lands in the DefaultsDomain its instances
 * share, which updates the in-memory values and records a pending change; synchronize() later
 * replays those changes over a fresh read of the file. Reads ask the shared domain first and fall
 * back to the object's own registered values. Change signals and file-problem reports go out after
 * the mutexes are released, because the code they reach may call back into defaults.
 */
#include "platform/core/userdefaults.h"
#include "platform/core/valueconversion.h"

#include "platform/core/bundle.h"
#include "platform/core/defaultsfileproblems.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QStandardPaths>

#include <sys/file.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace vx
{

namespace
{

    QString defaultsFolder()
    {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // A relative XDG_CONFIG_HOME counts as unset; otherwise the settings folder would depend
        // on the current directory.
        if (config.isEmpty() || !QDir::isAbsolutePath(config))
            config = QDir::homePath() + QStringLiteral("/.config");
        return config + QStringLiteral("/Vermilox");
    }

    // A domain name becomes a file name: keep it from naming another folder.
    QString fileNameForDomain(const QString &domain)
    {
        QString name = domain;
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        // Without the underscore, an empty name would give the bare file name ".plist". With it,
        // "" becomes "_.plist" and ".." becomes "_...plist"; "a/b" has already become "a_b".
        if (name.isEmpty() || name == u"." || name == u"..")
            name.prepend(QLatin1Char('_'));
        return name + QStringLiteral(".plist");
    }

    bool sameValue(const QVariant &a, const QVariant &b)
    {
        // QVariant's == converts between numeric types, so integer 1 equals true and 1.0. The type
        // test makes a change from 1 to true count as a change.
        return a.typeId() == b.typeId() && a == b;
    }

    using ValueConversion::isInteger;
    using ValueConversion::isReal;

    // Problems with defaults files, waiting to be told to the user.
    QMutex problemsMutex;
    QList<DefaultsFileProblem> problemsPending;
    DefaultsFileProblemReporter problemReporter;

    // Only queues the problem, because callers hold a domain's mutex or the registry mutex at this
    // point. reportProblems() delivers it once those are released.
    void noteProblem(const DefaultsFileProblem &problem)
    {
        QMutexLocker lock(&problemsMutex);
        problemsPending.append(problem);
    }

    // Called with no defaults lock held: the reporter may read or write defaults.
    void reportProblems()
    {
        QList<DefaultsFileProblem> notices;
        DefaultsFileProblemReporter reporter;
        {
            QMutexLocker lock(&problemsMutex);
            // With no reporter installed the queue is kept, so problems found early in start-up
            // wait for setDefaultsFileProblemReporter().
            if (!problemReporter || problemsPending.isEmpty())
                return;
            // Swapping empties the queue under the lock, so each problem is handed out once even
            // if two threads report together. The reporter is copied for the same reason the loop
            // runs unlocked: it may cause new problems to be noted.
            notices.swap(problemsPending);
            reporter = problemReporter;
        }
        for (const DefaultsFileProblem &problem : std::as_const(notices))
            reporter(problem);
    }

    // A file that is there and was read but is no property-list dictionary (an empty file
    // included); not one that could not be opened.
    bool isDamaged(const Error &error)
    {
        // readFile() below sets the same domain and code for a file that parses but whose root is
        // not a dictionary, so both cases are moved aside.
        return error.domain == u"NSCocoaErrorDomain" && error.code == 3840;
    }

} // namespace

// The persistent values of one domain, shared by every UserDefaults of it in the process.
class DefaultsDomain
{
public:
    // Runs inside forDomain() with the registry mutex held, so a damaged file is only noted here
    // and told to the user later. After any failed read the domain starts with no values.
    DefaultsDomain(QString domain, QString path)
        : m_domain(std::move(domain))
        , m_path(std::move(path))
    {
        Error error;
        if (!readFile(&m_values, &error)) {
            log("Cannot read the defaults of %@: %@", m_domain, error);
            if (isDamaged(error))
                moveAsideDamaged(error);
        }
    }

    // Runs when the last shared owner lets go. Every attached UserDefaults is an owner and
    // detaches first, so this last write has no listeners left to notify.
    ~DefaultsDomain()
    {
        if (hasPending())
            synchronize(nullptr);
    }

    static std::shared_ptr<DefaultsDomain> forDomain(const QString &domain);
    static void synchronizeAll();

    const QString &domain() const { return m_domain; }
    const QString &path() const { return m_path; }

    QVariant value(const QString &key) const
    {
        QMutexLocker lock(&m_mutex);
        return m_values.value(key);
    }

    QVariantMap values() const
    {
        QMutexLocker lock(&m_mutex);
        return m_values;
    }

    bool hasPending() const
    {
        QMutexLocker lock(&m_mutex);
        return !m_pending.isEmpty();
    }

    // A null value removes the key.
    void set(const QString &key, const QVariant &value)
    {
        {
            QMutexLocker lock(&m_mutex);
            const QVariant old = m_values.value(key);
            if (value.isValid())
                m_values.insert(key, value);
            else
                m_values.remove(key);
            // Recorded even when the value equals the one in memory, since the file may differ by
            // now: if this process holds 1, another wrote 2 and 1 is set again, the next merge
            // must write 1. A removal is kept as nullopt, because a merely forgotten key would
            // come back from the file.
            m_pending.insert(key, value.isValid() ? std::optional<QVariant>(value) : std::nullopt);
            // Removing an absent key also ends here, as two invalid values compare equal.
            if (sameValue(old, value))
                return;
        }
        // The mutex is released by now. It is not recursive, and a slot on valueChanged will
        // typically read the new value, which locks it again.
        notify({ key });
    }

    bool synchronize(Error *error)
    {
        QStringList changed;
        // The locked part only collects the changed keys; signals and reports follow after it
        // returns. On failure the list stays empty, so nothing is announced, but a noted problem
        // is still reported.
        const bool ok = synchronizeLocked(error, &changed);
        notify(changed);
        reportProblems();
        return ok;
    }

    void attach(UserDefaults *listener)
    {
        QMutexLocker lock(&m_mutex);
        m_listeners.append(listener);
    }

    void detach(UserDefaults *listener)
    {
        QMutexLocker lock(&m_mutex);
        m_listeners.removeAll(listener);
    }

private:
    // A missing file is an empty domain; an unreadable one is an error.
    bool readFile(QVariantMap *values, Error *error) const
    {
        if (!QFileInfo::exists(m_path)) {
            // If another process deleted the file, the next synchronize() therefore drops the
            // values held here, except those still pending.
            values->clear();
            return true;
        }
        const QVariant root = PropertyList::readFile(m_path, error);
        if (root.typeId() != QMetaType::QVariantMap) {
            // An invalid root keeps the error from PropertyList::readFile(); only a readable root
            // of another type gets this one.
            if (root.isValid() && error)
                *error = Error(QStringLiteral("NSCocoaErrorDomain"), 3840,
                    QStringLiteral("The defaults file \u201c%1\u201d does not hold a "
                                   "dictionary.")
                        .arg(QFileInfo(m_path).fileName()));
            return false;
        }
        *values = root.toMap();
        return true;
    }

    bool synchronizeLocked(Error *error, QStringList *changed)
    {
        QMutexLocker lock(&m_mutex);
        const QString folder = QFileInfo(m_path).absolutePath();
        // Must come before the lock file is opened, since opening creates the file but not its
        // folder.
        if (!QDir().mkpath(folder)) {
            if (error)
                *error = Error(QStringLiteral("NSCocoaErrorDomain"), 513,
                    QStringLiteral("The folder \u201c%1\u201d couldn\u2019t be created.")
                        .arg(folder));
            return false;
        }
        // Every process that writes the domain holds this lock from its read to its rename,
        // so no two interleave and neither loses the other's keys.
        QFile lockFile(m_path + QStringLiteral(".lock"));
        // The lock lives in its own file because the property list is replaced by a rename, and a
        // lock on it would stay with the old file. Closing lockFile, on any return path, releases
        // the lock.
        if (!lockFile.open(QIODevice::ReadWrite)) {
            if (error)
                *error = Error(QStringLiteral("NSCocoaErrorDomain"), 513,
                    QStringLiteral("The lock file \u201c%1\u201d couldn\u2019t be "
                                   "opened: %2")
                        .arg(lockFile.fileName(), lockFile.errorString()));
            return false;
        }
        // Waits while another process holds the lock and starts again when a signal interrupts the
        // wait. m_mutex is held meanwhile, so reads of this domain in other threads wait too.
        while (::flock(lockFile.handle(), LOCK_EX) != 0 && errno == EINTR) { }

        QVariantMap merged;
        Error readError;
        if (!readFile(&merged, &readError)) {
            log("Cannot read the defaults of %@: %@", m_domain, readError);
            // A damaged file would refuse every later change for ever: it goes aside, and
            // what this process holds is written in its place.
            if (!isDamaged(readError) || !moveAsideDamaged(readError)) {
                if (error)
                    *error = readError;
                return false;
            }
            merged = m_values;
        }
        // Pending changes win over the file key by key; other keys keep what the file says. File
        // {a: 1, b: 2} with b set to 3 and a removed gives {b: 3}.
        for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
            if (it.value())
                merged.insert(it.key(), *it.value());
            else
                merged.remove(it.key());
        }
        // With nothing pending, the file is only read, which picks up other processes' changes
        // without rewriting it.
        if (!m_pending.isEmpty()) {
            Error writeError;
            if (!PropertyList::writeFile(m_path, merged, PropertyList::Format::Xml, &writeError)) {
                log("Cannot write the defaults of %@: %@", m_domain, writeError);
                if (!m_writeFailing)
                    noteProblem(
                        { DefaultsFileProblem::Kind::NotSaved, m_domain, m_path, {}, writeError });
                m_writeFailing = true;
                if (error)
                    *error = writeError;
                // m_pending and m_values are left as they were, so the next synchronize() tries
                // the same changes again.
                return false;
            }
            m_writeFailing = false;
            m_pending.clear();
        }

        // Both key sets are needed to see additions and removals. From {a: 1, b: 2} to {a: 1, c:
        // 3}, b and c are reported, since a missing key reads as an invalid value. Keys changed
        // through set() are already in m_values and are not announced a second time.
        QStringList keys = m_values.keys() + merged.keys();
        keys.removeDuplicates();
        for (const QString &key : keys)
            if (!sameValue(m_values.value(key), merged.value(key)))
                changed->append(key);
        m_values = merged;
        if (error)
            *error = Error();
        return true;
    }

    // Renames the damaged file to "<file>.damaged-<date and time>" (never over another).
    bool moveAsideDamaged(const Error &readError)
    {
        const QString stamp
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
        QString aside = m_path + QStringLiteral(".damaged-") + stamp;
        // rename() would silently replace an existing target. The symlink test catches dangling
        // links, for which exists() answers false. A second file in the same second gets the
        // suffix "-2", the next "-3".
        for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
            aside = m_path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-')
                + QString::number(n);
        if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData())
            != 0) {
            log("The damaged defaults file %@ could not be moved aside: %@", m_path,
                QString::fromLocal8Bit(std::strerror(errno)));
            // The damaged file stays where it is, and synchronizeLocked() then fails rather than
            // writing over it.
            return false;
        }
        log("The damaged defaults file of %@ was moved to %@; the defaults apply.", m_domain,
            aside);
        noteProblem({ DefaultsFileProblem::Kind::Damaged, m_domain, m_path, aside, readError });
        return true;
    }

    void notify(const QStringList &keys)
    {
        if (keys.isEmpty())
            return;
        // Works on a copy so that m_mutex is free while slots run; they may read values or create
        // another UserDefaults of this domain, which locks it.
        QList<UserDefaults *> listeners;
        {
            QMutexLocker lock(&m_mutex);
            listeners = m_listeners;
        }
        for (UserDefaults *listener : listeners)
            for (const QString &key : keys)
                listener->persistentValueChanged(key);
    }

    const QString m_domain;
    const QString m_path;
    mutable QMutex m_mutex;
    // What reads see: the file as of the last successful read, with later sets and removals
    // already applied.
    QVariantMap m_values;
    QMap<QString, std::optional<QVariant>> m_pending; // nullopt: removed
    // The last write failed; the user was told and hears again only after a success.
    bool m_writeFailing = false;
    // Not owned. Each UserDefaults adds itself in its constructor and removes itself in its
    // destructor.
    QList<UserDefaults *> m_listeners;
};

namespace
{

    QMutex registryMutex;
    // Keyed by file path. Weak pointers let a domain go, and write its pending changes, when its
    // last UserDefaults is destroyed.
    QHash<QString, std::weak_ptr<DefaultsDomain>> registry;
    bool postRoutineAdded = false;

} // namespace

std::shared_ptr<DefaultsDomain> DefaultsDomain::forDomain(const QString &domain)
{
    // The path is the key because two names can give one file: "a/b" and "a_b" both map to
    // "a_b.plist" and must share one set of values.
    const QString path = defaultsFolder() + QLatin1Char('/') + fileNameForDomain(domain);
    QMutexLocker lock(&registryMutex);
    if (std::shared_ptr<DefaultsDomain> existing = registry.value(path).lock())
        return existing;
    // Created with the registry locked, so two threads asking for the same domain cannot each make
    // one.
    auto created = std::make_shared<DefaultsDomain>(domain, path);
    registry.insert(path, created);
    // Tried again at each new domain until an application object exists, then registered once.
    if (!postRoutineAdded && QCoreApplication::instance()) {
        qAddPostRoutine(&DefaultsDomain::synchronizeAll);
        postRoutineAdded = true;
    }
    // Must be unlocked before reporting: a reporter that opens a UserDefaults comes back into this
    // function.
    lock.unlock();
    reportProblems();
    return created;
}

void DefaultsDomain::synchronizeAll()
{
    // Strong references are gathered first and the registry is unlocked before any file work,
    // since synchronize() may run slots and the reporter, which can call forDomain().
    QList<std::shared_ptr<DefaultsDomain>> domains;
    {
        QMutexLocker lock(&registryMutex);
        for (const auto &weak : std::as_const(registry))
            if (auto domain = weak.lock())
                domains.append(domain);
    }
    for (const auto &domain : domains)
        if (domain->hasPending())
            domain->synchronize(nullptr);
}

void setDefaultsFileProblemReporter(DefaultsFileProblemReporter reporter)
{
    {
        QMutexLocker lock(&problemsMutex);
        problemReporter = std::move(reporter);
    }
    // Delivers at once what was queued before a reporter was set.
    reportProblems();
}

UserDefaults::UserDefaults(const QString &domain, QObject *parent)
    : QObject(parent)
    , m_domain(DefaultsDomain::forDomain(domain))
{
    m_domain->attach(this);
}

UserDefaults::~UserDefaults()
{
    m_domain->detach(this);
}

UserDefaults &UserDefaults::standard()
{
    // Never destroyed: pending changes are written by the application's post routine.
    static UserDefaults *defaults = new UserDefaults(Bundle::main().identifier());
    return *defaults;
}

QString UserDefaults::domain() const
{
    return m_domain->domain();
}

QString UserDefaults::filePath() const
{
    return m_domain->path();
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QStringList changed;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (!PropertyList::isValid(it.value())) {
            log("Attempt to register a non-property-list object %@ for key %@",
                QString::fromLatin1(it.value().typeName()), it.key());
            continue;
        }
        // Compared in normalized form, the form that is stored, so registering the same defaults
        // twice emits nothing.
        if (!sameValue(m_registered.value(it.key()), PropertyList::normalized(it.value())))
            changed.append(it.key());
        m_registered.insert(it.key(), PropertyList::normalized(it.value()));
    }
    // Signals wait until every key is stored, so a slot sees the whole registration. Keys with a
    // persistent value are skipped, because the answer of objectForKey() does not change for them.
    for (const QString &key : std::as_const(changed))
        if (!m_domain->value(key).isValid())
            emit valueChanged(key);
}

QVariantMap UserDefaults::registeredDefaults() const
{
    return m_registered;
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    const QVariant persistent = m_domain->value(key);
    // Removing a persistent value therefore uncovers the registered one instead of leaving the key
    // empty.
    return persistent.isValid() ? persistent : m_registered.value(key);
}

void UserDefaults::setObject(const QVariant &value, const QString &key)
{
    if (value.isValid() && !PropertyList::isValid(value)) {
        log("Attempt to set a non-property-list object %@ as a default for key %@",
            QString::fromLatin1(value.typeName()), key);
        return;
    }
    // Normalized as in registerDefaults(), so persistent and registered values have the same form.
    // An invalid value skips the type check above because it means removal.
    m_domain->set(key, value.isValid() ? PropertyList::normalized(value) : QVariant());
}

void UserDefaults::removeObject(const QString &key)
{
    m_domain->set(key, QVariant());
}

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    // Handled apart because QVariant would turn a boolean into "true" or "false".
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isInteger(v))
        return v.toString();
    if (isReal(v))
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return {};
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    // Only real lists pass; QVariant::toList() is not left to convert other types. A string list
    // becomes a list of string variants.
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList
        ? v.toList()
        : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash
        ? v.toMap()
        : QVariantMap();
}

QByteArray UserDefaults::dataForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QStringList UserDefaults::stringArrayForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList)
        return {};
    QStringList strings;
    for (const QVariant &item : v.toList()) {
        // One item of another type rejects the whole array: ["a", 1] gives an empty list, not
        // ["a"].
        if (item.typeId() != QMetaType::QString)
            return {};
        strings.append(item.toString());
    }
    return strings;
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return ValueConversion::integerValue(v);
}

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return ValueConversion::doubleValue(v);
}

float UserDefaults::floatForKey(const QString &key) const
{
    return float(doubleForKey(key));
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isInteger(v))
        return ValueConversion::integerValue(v) != 0;
    // Compared as a real, without truncation, so 0.5 reads as true although integerForKey()
    // answers 0 for it.
    if (isReal(v))
        return v.toDouble() != 0.0;
    if (v.typeId() == QMetaType::QString) {
        // Case and surrounding spaces do not matter: " Yes " is true. Other text is judged by its
        // leading integer.
        const QString s = v.toString().trimmed();
        if (s.compare(u"yes", Qt::CaseInsensitive) == 0
            || s.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        return ValueConversion::leadingInteger(s) != 0;
    }
    return false;
}

void UserDefaults::setInteger(qint64 value, const QString &key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::setDouble(double value, const QString &key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::setFloat(float value, const QString &key)
{
    // Widened exactly, so floatForKey() returns the same float, but the stored double shows the
    // float's rounding: 0.1f reads as "0.10000000149011612" through stringForKey().
    setObject(QVariant(double(value)), key);
}

void UserDefaults::setBool(bool value, const QString &key)
{
    setObject(QVariant(value), key);
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QVariantMap all = m_registered;
    // Inserting a map replaces keys already there, so persistent values win, as in objectForKey().
    all.insert(m_domain->values());
    return all;
}

QVariantMap UserDefaults::persistentDomain() const
{
    return m_domain->values();
}

bool UserDefaults::synchronize(Error *error)
{
    return m_domain->synchronize(error);
}

// Called by DefaultsDomain::notify() on the thread that called set() or synchronize(), for every
// UserDefaults attached to the domain, including the one that made the change.
void UserDefaults::persistentValueChanged(const QString &key)
{
    emit valueChanged(key);
}

} // namespace vx
