#pragma once

#include "model/observable.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>

class Step;
using StepPtr = std::shared_ptr<Step>;

// One step of a custom cleaner: a step identifier, its parameters (property-list values under
// snake_case names) and how the editor shows it. Every change is announced through
// notifyObjectChanged() with the field's key ("identifier", "parameters", ...).
class Step : public Observable
{
    Q_OBJECT
public:
    Step();
    explicit Step(const QString &identifier);
    // The defaults, then every key of a step dictionary that is present.
    explicit Step(const QVariantMap &dictionary);

    static StepPtr atom();
    static StepPtr atomWithIdentifier(const QString &identifier);
    static StepPtr atomWithDictionary(const QVariantMap &dictionary);

    // A new step made from this step's dictionary form (so a name hint travels with it).
    StepPtr copy() const;

    // The step dictionary; the steps that run another cleaner also carry the display name of
    // that cleaner as "cleaner_name_hint" among the parameters.
    QVariantMap dictionary() const;
    QString description() const;

    const QString &identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier);
    const QString &userNote() const { return m_userNote; }
    void setUserNote(const QString &note);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool collapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);
    bool expanded() const { return !m_collapsed; }
    void setExpanded(bool expanded) { setCollapsed(!expanded); }
    bool showNote() const { return m_showNote; }
    void setShowNote(bool show);
    double userSize() const { return m_userSize; }
    void setUserSize(double size);

    // Parameters. Every write goes through here so that it is announced as "parameters".
    const QVariantMap &parameters() const { return m_parameters; }
    void setParameters(const QVariantMap &parameters);
    QVariant namedParam(const QString &name) const { return m_parameters.value(name); }
    void setParamValue(const QVariant &value, const QString &name);
    bool boolValueParam(const QString &name) const;
    void setBoolValue(bool value, const QString &name);
    qint64 integerValueParam(const QString &name) const;
    void setIntegerValue(qint64 value, const QString &name);
    void clearNamedParam(const QString &name);
    void renameParam(const QString &oldName, const QString &newName);
    void renameParamKeys(const QVariantMap &oldToNew);
    void keepOnlyTheseParams(const QStringList &names);

private:
    void readDictionary(const QVariantMap &dictionary);

    QString m_identifier;
    QString m_userNote;
    bool m_enabled = true;
    bool m_collapsed = false;
    bool m_showNote = false;
    double m_userSize = 0.0;
    QVariantMap m_parameters;
};

Q_DECLARE_METATYPE(StepPtr)
