#include "src/engine/plugins/runautomatoraction.h"

#include "common/foundation/supportfolder.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/dbus/workspace.h"
#include "src/engine/plugins/workflowprocess.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <atomic>

namespace
{

const QString workflowExtension = QStringLiteral("workflow");
const QString flagPasteboardName = QStringLiteral("VermiloxRunningAutomatorWorkflow");

std::atomic<std::chrono::milliseconds::rep> timeoutMs { 60 * 1000 };

// A workflow is named by a file name of the workflows folder; anything that could lead out of
// it (a separator, "." or "..") names none.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".")
        && name != QLatin1String("..");
}

// Resets the flag however the run ends.
class RunningWorkflowFlag
{
public:
    RunningWorkflowFlag() { RunAutomatorAction::setRunningWorkflowFlag(true); }
    ~RunningWorkflowFlag() { RunAutomatorAction::setRunningWorkflowFlag(false); }
    RunningWorkflowFlag(const RunningWorkflowFlag &) = delete;
    RunningWorkflowFlag &operator=(const RunningWorkflowFlag &) = delete;
};

} // namespace

std::shared_ptr<RunAutomatorAction> RunAutomatorAction::standardAction()
{
    return actionWithParams<RunAutomatorAction>({});
}

void RunAutomatorAction::performAction(vx::AttributedString &text)
{
    const QString input = text.string();
    const QString result = performActionOnPlainText(input);
    // Put back as plain characters only when the workflow changed something, so a text that
    // stays the same keeps its styles.
    if (result != input)
        text.replaceCharacters({ 0, text.length() }, result);
}

QString RunAutomatorAction::performActionOnPlainText(const QString &input)
{
    const QString name = stringParam(QStringLiteral("workflow_name"));
    if (!isPlainFileName(name)) {
        vx::log("Could not find workflow: %@", name);
        return input;
    }
    const QString path = scriptPath();
    if (path.isNull() || !QFileInfo(path).isFile()) {
        // Nothing ran, so nothing may be lost: the text stays.
        vx::log("Could not find workflow: %@", path.isNull() ? name : path);
        return input;
    }

    vx::Error error;
    QVariant results;
    {
        const RunningWorkflowFlag flag;
        results = runWorkflowAtURL(path, input, &error);
    }
    if (error) {
        // A failed run has no result; the text stays rather than being emptied.
        vx::log("runWorkflowAtURL Error: %@", error.localizedDescription());
        return input;
    }
    const QString converted = convertResultsToString(results);
    if (converted.isNull()) {
        vx::log("The workflow %@ gave no text", path);
        vx::Workspace::beep();
        return input;
    }
    return converted;
}

QString RunAutomatorAction::scriptPath() const
{
    const QString folder
        = DirectoryLocations::applicationSupportSubDirectory(QStringLiteral("Workflows"));
    if (folder.isNull())
        return {};
    QString name = stringParam(QStringLiteral("workflow_name"));
    if (QFileInfo(name).suffix() != workflowExtension)
        name += u'.' + workflowExtension;
    return folder + u'/' + name;
}

QVariant RunAutomatorAction::runWorkflowAtURL(
    const QString &path, const QString &input, vx::Error *error)
{
    const std::optional<QByteArray> output
        = WorkflowProcess::run(path, input.toUtf8(), workflowTimeout(), error);
    if (!output)
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(*output);
    if (decoder.hasError())
        return *output;
    // An empty output is an empty text, not a missing one.
    return text.isNull() ? QString("") : text;
}

QString RunAutomatorAction::convertResultsToString(const QVariant &results)
{
    switch (results.metaType().id()) {
    case QMetaType::QString:
        return results.toString();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QString joined("");
        for (const QVariant &item : results.toList()) {
            if (item.metaType().id() == QMetaType::QString)
                joined += item.toString() + u'\n';
        }
        return joined;
    }
    default:
        return {};
    }
}

void RunAutomatorAction::setRunningWorkflowFlag(bool running)
{
    vx::Pasteboard flag = vx::Pasteboard::named(flagPasteboardName);
    const QString type = QString::fromLatin1(vx::PasteboardTypeString);
    flag.replaceWithString(running ? QStringLiteral("YES") : QStringLiteral("NO"), type);
}

std::chrono::milliseconds RunAutomatorAction::workflowTimeout()
{
    return std::chrono::milliseconds(timeoutMs.load());
}

void RunAutomatorAction::setWorkflowTimeout(std::chrono::milliseconds timeout)
{
    timeoutMs.store(timeout.count());
}
