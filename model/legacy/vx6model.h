#pragma once

#include "platform/core/color.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

// The previous generation's cleaner model, kept to read its data (the cleaner dictionaries of
// format versions 2 and 3 and the keyed archive of its database) and to write a cleaner back
// as a format-3 dictionary, which that generation reads. VX6Conversion turns them into current
// cleaners.

class VX6ActionAtom;
class VX6Subroutine;
class VX6Cleaner;
class VX6GroupItem;
class VX6Group;
class VX6GroupList;
class VX6CleanerList;
using VX6ActionAtomPtr = std::shared_ptr<VX6ActionAtom>;
using VX6SubroutinePtr = std::shared_ptr<VX6Subroutine>;
using VX6CleanerPtr = std::shared_ptr<VX6Cleaner>;
using VX6GroupItemPtr = std::shared_ptr<VX6GroupItem>;
using VX6GroupPtr = std::shared_ptr<VX6Group>;
using VX6GroupListPtr = std::shared_ptr<VX6GroupList>;
using VX6CleanerListPtr = std::shared_ptr<VX6CleanerList>;

// One step, with camel-case parameter names of its generation.
class VX6ActionAtom
{
public:
    static VX6ActionAtomPtr atomWithDictionary(const QVariantMap &dictionary);
    // Sets only the keys the dictionary holds (with a usable type).
    void setWithDictionary(const QVariantMap &dictionary);
    // Every field under the key it is read from.
    QVariantMap dictionary() const;

    QString identifier;
    QString userNote;
    bool enabled = true;
    bool collapsed = false;
    bool showNote = false;
    double userSize = 0.0;
    QVariantMap parameters;

    bool expanded() const { return !collapsed; }
};

class VX6Subroutine
{
public:
    // A new uuid and the localised "Untitled".
    VX6Subroutine();
    // The defaults, then "uuid", "name" and one step per dictionary of "actions".
    static VX6SubroutinePtr subroutineWithDictionary(const QVariantMap &dictionary);
    static VX6SubroutinePtr subroutineWithName(const QString &name);

    // {"uuid", "name", "actions" = the steps' dictionaries}.
    QVariantMap dictionary() const;
    // Renames the routine. In a cleaner, the steps of all its routines that call the routine
    // by its old name call it by the new one, and "VXCleanerStructureChangedNotification" is
    // posted with {"uuid" = the cleaner's, "subname" = the new name}.
    void setName(const QString &newName);

    QString uuid;
    QString name;
    QList<VX6ActionAtomPtr> steps;
    // The cleaner the routine belongs to; not owned.
    VX6Cleaner *parent = nullptr;
};

class VX6Cleaner
{
public:
    static constexpr qint32 FormatVersion = 3;

    // Format 3, a new uuid, the localised "Untitled", the user's full name as author and an
    // empty "main".
    VX6Cleaner();
    VX6Cleaner(const VX6Cleaner &) = delete;
    VX6Cleaner &operator=(const VX6Cleaner &) = delete;
    static VX6CleanerPtr cleanerWithDictionary(const QVariantMap &dictionary);

    // Reads a dictionary of format 2 or 3 (format 2 becomes 3). A newer format logs and leaves
    // the cleaner as it was; answers whether the dictionary was taken.
    bool setWithDictionary(const QVariantMap &dictionary);
    // "main" gives the main sub-routine, else the first listed one of exactly that name; none
    // logs "subroutineWithName:<name> failed." and gives null.
    VX6SubroutinePtr subroutineWithName(const QString &name) const;
    // The format-3 dictionary, as that generation writes it: a missing description or user
    // version is written as the empty string.
    QVariantMap dictionary() const;
    // Renames a routine as VX6Subroutine::setName does; "main" and unknown names are refused.
    bool renameSubroutine(const QString &oldName, const QString &newName);
    // Makes this cleaner the parent of its routines (after they were replaced or added).
    void adoptSubroutines();

    qint32 formatVersion = FormatVersion;
    QString uuid;
    QString name;
    QString author;
    QString userDescription;
    QString userVersion;
    qint32 revision = 0;
    VX6SubroutinePtr mainSubroutine;
    QList<VX6SubroutinePtr> subList;
};

class VX6GroupItem
{
public:
    QString token = QStringLiteral("#ZAVER");
    vx::Color color = vx::Color::black();
};

class VX6Group
{
public:
    // {"name", "list" = the tokens, "richlist" = [{"color" = the colour's sequential archive,
    // "token", "hexColor" = "#rrggbb"}]}.
    QVariantMap dictionary() const;

    QString groupName;
    QList<VX6GroupItemPtr> items;
};

class VX6GroupList
{
public:
    QVariantList arrayOfDictionaries() const;

    QList<VX6GroupPtr> groups;
};

class VX6CleanerList
{
public:
    QList<VX6CleanerPtr> items;
};

Q_DECLARE_METATYPE(VX6ActionAtomPtr)
Q_DECLARE_METATYPE(VX6SubroutinePtr)
Q_DECLARE_METATYPE(VX6CleanerPtr)
Q_DECLARE_METATYPE(VX6GroupItemPtr)
Q_DECLARE_METATYPE(VX6GroupPtr)
Q_DECLARE_METATYPE(VX6GroupListPtr)
Q_DECLARE_METATYPE(VX6CleanerListPtr)
