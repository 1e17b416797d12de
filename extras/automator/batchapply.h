#pragma once

#include "common/foundation/batchprogress.h"
#include "extras/automator/bundleaction.h"

#include <QStringList>
#include <QVariantList>

// The workflow action that applies a cleaner to files: it hands the paths that flow into it
// and its parameters, as the file-cleaning options, to the engine, which cleans the files in
// place or into new files; the paths flow on unchanged.
class batchapply : public VXBundleAction
{
public:
    batchapply();

    // The parameter "extensionListString" split at spaces, empty parts dropped, lower-cased.
    static QStringList extensionList(const QVariant &extensionListString);
    // The parameters, with "extensions" added.
    QVariantMap cleaningOptions() const;

    // Input: an array of file and folder paths; anything else sends nothing.
    QVariant runWithInput(const QVariant &input, vx::Error *error = nullptr) override;
    // The engine's log lines of the last run (progress and failures, one per line).
    const QStringList &logLines() const { return m_logLines; }
    // The lines of the files the last run could not clean or write; a run with any of them
    // also reports CleaningFailedError.
    const QStringList &failures() const { return m_failures; }
    // What the engine wrote in the last run, as its account says: for a run that reports
    // BatchCutShortError, or that was stopped, which files are cleaned already (a second run
    // would clean them twice).
    const BatchProgress::Account &account() const { return m_account; }
    // Whether the engine stopped the last run before its end (asked to, by this or another
    // process): only the files of account() were written.
    bool stopped() const { return m_stopped; }

private:
    bool m_stopped = false;
    QStringList m_logLines;
    QStringList m_failures;
    BatchProgress::Account m_account;
};
