#pragma once

#include "model/step.h"

#include <QHash>
#include <QStringList>
#include <QVariantMap>

class StepBox;

// The cleaner editor's catalogue of step kinds, read once from the resource "ActionData.plist":
// the rows of the step source list, the entry of every step identifier (its editor, whether its
// box resizes, the default parameters of a new step and how each parameter is edited), and the
// companions that come with a step (a conditional start brings its end). Names, descriptions
// and customized titles come from the string table "ActionData".
//
// It is also the factory of step boxes. The factory never fails: a step it cannot make an
// editor for gets the "action-missing" editor, so box i always stands for step i.
//
// Main thread only, but for the creation of the shared catalogue.
class StepCatalogue
{
public:
    static StepCatalogue &shared();

    // Reads the catalogue file; a missing or unreadable file leaves the catalogue empty.
    void loadDefinitions();
    void loadDefinitions(const QVariantMap &catalogue);

    // Identifiers in source-list order; rows beginning with "#" are headings.
    QStringList actionsSourceList() const { return m_actionsList; }
    QVariantMap entryForIdentifier(const QString &identifier) const
    {
        return m_actionsInfo.value(identifier);
    }
    bool hasEntry(const QString &identifier) const { return m_actionsInfo.contains(identifier); }

    // A new box holding the step's editor; never null.
    StepBox *controllerFromActionAtom(const StepPtr &atom) const;

    QStringList atomGroupingFromIdentifier(const QString &identifier) const;
    // The step dictionary of a new step; empty (and logged) for an identifier without entry.
    QVariantMap atomDictionaryFromIdentifier(const QString &identifier) const;

    QString nameFromIdentifier(const QString &identifier) const;
    QString descriptionFromIdentifier(const QString &identifier) const;
    QString nameAndDescriptionFromIdentifier(const QString &identifier) const;
    QString localizedActionStringA(const QString &key) const;
    static QString localizedActionString(const QString &key);
    static QString localizedActionName(const QString &identifier);
    static QString localizedCustomizedActionTitle(const QString &identifier);

    // A plug-in description as a catalogue entry: its parameters without "enabled" and
    // "collapsed".
    static QVariantMap validateInternalParams(const QVariantMap &description);

    // Adds a row and an entry for every usable action plug-in (interface version 2 with a
    // "VXActionPluginInfo" description), under a "#Plugin Actions" heading.
    void loadActionPlugins();
    void addActionPluginItem(const QString &bundlePath, const QVariantMap &description);
    QStringList allBundles() const;
    const QStringList &bundleObjs() const { return m_bundleObjs; }

    // The interface-file name derived from an identifier: "vermilox" becomes "action" and every
    // "." a "-".
    static QString derivedNibName(const QString &identifier);

    static inline const QString MissingNibName = QStringLiteral("action-missing");
    static inline const QString BasicNibName = QStringLiteral("action-basic");

private:
    StepCatalogue();

    QStringList m_actionsList;
    QHash<QString, QVariantMap> m_actionsInfo;
    QHash<QString, QStringList> m_actionGroupings;
    QStringList m_bundleObjs;
};
