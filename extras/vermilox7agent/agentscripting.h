#pragma once

#include "extras/vermilox7agent/agentbusobject.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class VXAgent;

// The agent's scripting commands on the session bus, so any shell can script it with gdbus.
class AgentScripting : public AgentBusObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quillfen.vermilox7.agent.Scripting")

public:
    static inline const QString ObjectPath
        = QStringLiteral("/com/quillfen/vermilox7/agent/Scripting");
    // The error a cleaning command answers when it failed: the engine was not reached, or the
    // pasteboard or file could not be read, cleaned or written.
    static inline const QString FailedError = QStringLiteral("com.quillfen.vermilox7.Error.Failed");

    AgentScripting(
        VXAgent &agent, agentcmd::VXCmdPickCleaner::Picker pick, QObject *parent = nullptr);

    // Exports the commands; false when the path is taken.
    bool registerOn(QDBusConnection bus);

    // Answers FailedError with the error's description to a caller over the bus, unless `done`.
    // Shared with the Services entries, which fail the same way.
    static void answerFailure(const QDBusContext &context, bool done, const vx::Error &error);

public Q_SLOTS:
    // The cleaning commands answer FailedError when they failed.
    void CleanClipboard(const QString &cleanerName);
    void MakePlainPasteboard(const QString &pasteboardName);
    void CleanPasteboard(const QString &pasteboardName, const QString &cleanerName);
    // Answered once the engine has cleaned the text; the agent serves other calls meanwhile.
    // A cleaned text longer than an answer carries is answered with LimitsExceeded.
    QString CleanText(const QString &text, const QString &cleanerName);
    // `options` are the file-cleaning options, handed to the engine as they are.
    void CleanFile(const QString &file, const QVariantMap &options);
    // Answered when the user has picked: the request waits in the panel's queue meanwhile and
    // the agent goes on serving other requests. A caller should wait as long as a person
    // may take (gdbus call --timeout).
    QString PickCleaner(bool asToken, const QString &startingGroup, const QDBusMessage &message);
    QStringList GroupNames(const QString &limitValue);
    QStringList GroupItems(const QString &groupName, bool asTokens);
    QString NameToToken(const QString &name);
    QString TokenToName(const QString &token);
    QStringList TextEncodingList();
    bool IsValidTextEncoding(const QString &encodingName);
};
