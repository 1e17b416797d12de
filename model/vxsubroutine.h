#pragma once

#include "model/observablelist.h"
#include "model/step.h"

#include <QPointer>
#include <QVariantMap>

#include <memory>

class VXCleaner;
class VXSubroutine;
using VXSubroutinePtr = std::shared_ptr<VXSubroutine>;

// A named, ordered list of steps. The cleaner that owns it is its parent (not owned: the
// reference clears itself when the cleaner goes away).
class VXSubroutine : public ObservableList<StepPtr>
{
    Q_OBJECT
public:
    // A fresh uuid and the localised "Untitled".
    VXSubroutine();
    // The defaults, then the name, uuid and steps of a sub-routine dictionary.
    explicit VXSubroutine(const QVariantMap &dictionary);

    static VXSubroutinePtr subroutineWithName(const QString &name);
    static VXSubroutinePtr subroutineWithDictionary(const QVariantMap &dictionary);

    // {"uuid", "name", "actions" = the step dictionaries in order}.
    QVariantMap dictionary() const;
    // Takes name and uuid when present and appends one step per entry of "actions".
    void setWithDictionary(const QVariantMap &dictionary);
    QString description() const;

    // Every call step ("vermilox.run.gosub") whose "subroutine_name" is oldName gets newName.
    void renameSubroutineActions(const QString &oldName, const QString &newName);

    const QString &uuid() const { return m_uuid; }
    void setUuid(const QString &uuid);
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    // Named apart from QObject::parent(), which this object does not use.
    VXCleaner *parentCleaner() const;
    void setParentCleaner(VXCleaner *parent);

    void notifyObjectChanged(const QString &key) override;

signals:
    // Any change of the routine or of one of its steps; objectChanged() tells only of the
    // routine's own fields and list, so that views of the list are not rebuilt for a step's
    // parameter.
    void contentsChanged();

private:
    // Every step of the list tells of its changes as contentsChanged().
    void observeSteps();

    QString m_uuid;
    QString m_name;
    QPointer<VXCleaner> m_parent;
};

Q_DECLARE_METATYPE(VXSubroutinePtr)
