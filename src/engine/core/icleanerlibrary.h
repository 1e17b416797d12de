#pragma once

#include "model/clientcleanerlibrary.h"

// The cleaner library inside the main application: the lists come straight from the group
// manager rather than the shared list file, commands go straight to the engine command
// dispatch, and cleaning runs the engine functions without a pasteboard. Create it only after
// the engine has started.
//
// The cleaning calls of ClientCleanerLibrary are not virtual: reached through the base class they
// travel by pasteboard and serverCommand, which lands in the same dispatch in this process.
class ICleanerLibrary : public ClientCleanerLibrary
{
    Q_OBJECT
public:
    ICleanerLibrary();

    // The engine runs in this very process.
    static bool isEngineRunning() { return true; }

    std::optional<QVariantMap> retrieveListsDictionary() const override;
    // The wait flag means nothing here: every command has ended when this returns.
    std::optional<QVariant> serverCommand(EngineCommand command,
        const QVariant &param1 = QVariant(), const QVariant &param2 = QVariant(),
        bool waitForReply = true) override;

    QString cleanPlainText(const QString &text, const QString &token);
    vx::AttributedString cleanRTFText(const vx::AttributedString &text, const QString &token);
    QList<vx::AttributedString> cleanRTFArray(
        const QList<vx::AttributedString> &texts, const QString &token);
    // Runs a cleaner definition that is not stored (the editor's test run) on a copy.
    vx::AttributedString testCleaner(
        const QVariantMap &cleanerDictionary, const vx::AttributedString &text);
};

// The process's one in-process library, installed as ClientCleanerLibrary's shared instance on
// first use and kept until the process ends.
class CleanerLibrary : public ICleanerLibrary
{
    Q_OBJECT
public:
    static CleanerLibrary &sharedInstance();
};
