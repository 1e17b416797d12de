#pragma once

#include "model/vxcleaner.h"
#include "src/engine/core/baseaction.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class CustomCleanerStore;

// A custom cleaner as the engine runs it. Before every run it compiles the cleaner's current
// definition from the custom-cleaner store (so edits take effect at once) into one list of step
// objects per sub-routine, then runs "main". Each run keeps the steps compiled for it, so runs
// of one cleaner on several threads never share a step. The cleaner under edit is named "##TESTER"
// and is compiled from the store's test definition.
class CustomCleanerAction : public BaseAction
{
public:
    inline static const QString TestCleanerName = QStringLiteral("##TESTER");

    // name: the cleaner's uuid, or TestCleanerName.
    CustomCleanerAction(const QString &name, CustomCleanerStore &store);

    // Over the shared store.
    static std::shared_ptr<CustomCleanerAction> actionWithName(const QString &uuid);
    static std::shared_ptr<CustomCleanerAction> testCleanerAction();

    void performAction(vx::AttributedString &text) override;
    // A "#GOSUB:" call while this cleaner runs: the compiled sub-routine of that name, if any.
    void performSubroutine(const QString &name, vx::AttributedString &text) override;

    // From the store: the test definition, or the cleaner of this name (a cleaner no longer in
    // the store compiles to no routines at all).
    void compileAction();
    void compileActionWithDefinition(const VXCleanerPtr &cleaner);
    static QList<BaseActionPtr> compileStepsForSubroutine(const VXSubroutine &routine);

    const QString &namedAction() const { return m_namedAction; }
    bool specialTestCleaner() const { return m_namedAction == TestCleanerName; }
    // The uuid of the definition compiled last; "none" before the first compilation.
    const QString &uuid() const { return m_uuid; }
    void setUuid(const QString &uuid) { m_uuid = uuid; }
    const QHash<QString, QList<BaseActionPtr>> &compiledRoutines() const
    {
        return m_compiledRoutines;
    }

private:
    static void runRoutine(const QString &name,
        const QHash<QString, QList<BaseActionPtr>> &routines, vx::AttributedString &text);

    const QString m_namedAction;
    CustomCleanerStore &m_store;
    QString m_uuid = QStringLiteral("none");
    QHash<QString, QList<BaseActionPtr>> m_compiledRoutines;
};
