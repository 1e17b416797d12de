#pragma once

#include "model/observable.h"
#include "model/vxsubroutine.h"

#include <QList>
#include <QVariantMap>

#include <memory>

class VXCleaner;
using VXCleanerPtr = std::shared_ptr<VXCleaner>;

// Posted on the local notification centre (object none) when sub-routines are added, removed
// or renamed.
inline const QString VXCleanerStructureChangedNotification
    = QStringLiteral("VXCleanerStructureChangedNotification");

// A custom cleaner: identity and descriptive fields, the sub-routine "main" that is run, and
// further sub-routines that steps call by name. It owns its sub-routines.
class VXCleaner : public Observable
{
    Q_OBJECT
public:
    // The format this model reads and writes.
    static constexpr qint32 CurrentFormatVersion = 4;

    // A new uuid, the localised "Untitled", the user's full name as author and an empty "main".
    VXCleaner();
    // The defaults, then a cleaner dictionary (refused, with a log line, unless version 4).
    explicit VXCleaner(const QVariantMap &dictionary);
    ~VXCleaner() override;

    static VXCleanerPtr defaultCleaner();
    static VXCleanerPtr cleanerWithDictionary(const QVariantMap &dictionary);

    // The cleaner dictionary; "sub_list" holds "main" first, then the further sub-routines.
    QVariantMap dictionary() const;
    // False, with the two log lines, when the dictionary's "version" is not 4; the cleaner
    // then keeps what it had.
    bool setWithDictionary(const QVariantMap &dictionary);
    QString description() const;

    // A new cleaner from this one's dictionary (same uuids).
    VXCleanerPtr duplicate() const;
    // duplicate() with new uuids for the cleaner and its listed sub-routines.
    VXCleanerPtr duplicateWithNewUUID() const;
    // New uuids for the cleaner and every listed sub-routine; "main" keeps its uuid.
    void generateNewUUIDs();

    const VXSubroutinePtr &mainSubroutine() const { return m_main; }
    void setMainSubroutine(VXSubroutinePtr routine);
    // "main" gives the main sub-routine, else the first listed one of exactly that name;
    // none logs "subroutineWithName:<name> failed." and gives null.
    VXSubroutinePtr subroutineWithName(const QString &name) const;
    // Appends a sub-routine named "sub", or "sub1", "sub2", ... when taken.
    VXSubroutinePtr addNewSubroutine();
    void addSubroutine(const VXSubroutinePtr &routine);
    // "main" cannot be removed.
    void removeSubroutineWithName(const QString &name);
    // Renames a sub-routine and every call step of any routine that names it. Refused (with a
    // beep, answering false) when either name is "main".
    bool renameSubroutine(const QString &oldName, const QString &newName);
    const QList<VXSubroutinePtr> &subroutineArray() const { return m_subroutines; }
    // Replaces the further sub-routines (never "main") and makes this cleaner their parent.
    void setSubroutineArray(const QList<VXSubroutinePtr> &routines);
    QList<VXSubroutinePtr> allRoutinesArray() const;
    void updateSubroutinesWithParent();
    void structureChanged();

    void bumpRevision();
    QString nameNoCase() const { return m_name.toLower(); }
    void verifyDefaultValues();

    const QString &uuid() const { return m_uuid; }
    void setUuid(const QString &uuid);
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QString &author() const { return m_author; }
    void setAuthor(const QString &author);
    const QString &userDescription() const { return m_userDescription; }
    void setUserDescription(const QString &description);
    const QString &userVersion() const { return m_userVersion; }
    void setUserVersion(const QString &version);
    qint32 formatVersion() const { return m_formatVersion; }
    void setFormatVersion(qint32 version);
    qint32 revision() const { return m_revision; }
    void setRevision(qint32 revision);

    void notifyObjectChanged(const QString &key) override;

signals:
    // Any change of what the cleaner holds: its fields, its sub-routines and their steps.
    void contentsChanged();

private:
    // A sub-routine's name change is a change of the cleaner's structure.
    void observeSubroutine(const VXSubroutinePtr &routine);
    void subroutineChanged(const QString &key);
    void clearSubroutines();

    QString m_uuid;
    QString m_name;
    QString m_author;
    QString m_userDescription;
    QString m_userVersion;
    qint32 m_formatVersion = CurrentFormatVersion;
    qint32 m_revision = 0;
    VXSubroutinePtr m_main;
    QList<VXSubroutinePtr> m_subroutines;
};

Q_DECLARE_METATYPE(VXCleanerPtr)
