#pragma once

#include "model/engineprotocol.h"
#include "platform/core/attributedstring.h"
#include "platform/core/color.h"
#include "platform/core/error.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QDBusServiceWatcher;

// Keys of the group and item dictionaries of the shared list file, for the clients.
inline const QString VermiloxGroupListNameKey = QStringLiteral("name");
inline const QString VermiloxGroupListRichListKey = QStringLiteral("richlist");
inline const QString VermiloxGroupItemNameKey = QStringLiteral("name");
inline const QString VermiloxGroupItemTokenKey = QStringLiteral("token");
inline const QString VermiloxGroupItemColorKey = QStringLiteral("hexColor");
inline const QString VermiloxGroupItemDescriptionKey = QStringLiteral("description");

// Posted on the distributed centre (no object) after every reload that a
// "VXGroupsChangedNotification" caused.
inline const QString VXAgentLibraryChangedNotification
    = QStringLiteral("VXAgentLibraryChangedNotification");

// The engine client of the deliverables other than the main application. It answers
// questions about groups, cleaner names, tokens and colours from the shared list file the main
// application writes (re-read on every "VXGroupsChangedNotification"), performs the four
// simple cleaners "@@-plaintext", "@@-uppercase", "@@-lowercase" and "@@-capitalize" itself,
// and sends every other request to the main application's engine, starting it hidden with
// "--agent" first when it does not run.
//
// Lookups answer from memory; requests block until the engine replied, but for cleanTextLater.
// Main thread only.
class VXAgent : public QObject
{
    Q_OBJECT

public:
    inline static const QString PlainTextAction = QStringLiteral("@@-plaintext");
    inline static const QString UppercaseAction = QStringLiteral("@@-uppercase");
    inline static const QString LowercaseAction = QStringLiteral("@@-lowercase");
    inline static const QString CapitalizeAction = QStringLiteral("@@-capitalize");
    // Tokens beginning so are performed here, never by the engine.
    inline static const QString InternalActionPrefix = QStringLiteral("@@-");

    // The instance of the process, made on first use and kept until the process ends.
    static VXAgent &shared();

    // Follows "VXGroupsChangedNotification" and reads the list file once. The process uses
    // shared(); separate instances are for tests.
    VXAgent();
    ~VXAgent() override;

    static QString engineBundleIdentifier();
    QString appBundleIdentifier() const;
    // Whether an instance of the main application runs.
    static bool isAgentRunning();
    bool isAppRunning() const;
    // Starts the main application hidden with "--agent" unless it runs.
    static void launchAsAgent();
    // Starts the main application as a regular one, or turns a running agent-mode instance
    // into one (it is asked to quit, and a regular instance starts once it has gone), or
    // brings a running regular instance forward.
    // (For the process: shared().launchAsUIApp().)
    void launchAsUIApp();
    // True when the application runs or was launched; a failed launch is logged as
    // "Launch of Vermilox Application failed: <reason>".
    bool launchAppWithBundleIdentifier(const QString &bundleId, bool launchAsAgent);

    // Lookups.
    QStringList builtInGroupNames() const { return m_builtInGroups; }
    QStringList userGroupNames() const { return m_userGroups; }
    // The tokens of the group's "richlist", in order; empty for an unknown group.
    QStringList namedList(const QString &groupName) const;
    // The item dictionaries of the group; empty for an unknown group.
    QVariantList namedRichList(const QString &groupName) const;
    QVariantList infoForGroup(const QString &groupName) const { return namedRichList(groupName); }
    // A label's text after "#LABEL:"; else the token's "name", or the token itself.
    QString nameForToken(const QString &token) const;
    // The name after two spaces, as heading rows indent it.
    QString labelNameForToken(const QString &token) const;
    // "#NOTHING" for the localized "None"; else the token stored under the lower-cased name,
    // or the name itself.
    QString tokenForName(const QString &name) const;
    // The token's "description", else its name.
    QString descriptionForToken(const QString &token) const;
    static bool tokenIsLabel(const QString &token);
    static bool tokenIsSeparator(const QString &token);
    // The colour of an item of the group; black when there is no such item or it has no
    // colour. By token, the last item that carries it wins.
    vx::Color colorAtIndexInGroup(qsizetype index, const QString &groupName) const;
    vx::Color colorForItemInGroup(const QString &token, const QString &groupName) const;
    // "#rrggbb" in either case; a string that is not 7 characters long is logged and gives
    // opaque black.
    static vx::Color colorWithHexColorString(const QString &string);
    // Listed exactly, or a bare name such as "utf-8" of a listed "Unicode (UTF-8)" or
    // "Western (…)" entry, compared without regard to case.
    bool isValidTextEncoding(const QString &name) const;
    // The list entry a name stands for by the rule of isValidTextEncoding(); null when none.
    static QString listedTextEncoding(const QStringList &encodings, const QString &name);
    QStringList textEncodingList() const { return m_textEncodingList; }
    QVariantMap listInfo() const { return m_listInfo; }

    // Requests.
    void cleanClipboardWithCleaner(const QString &token, vx::Error *error = nullptr);
    // A token beginning "@@-" runs here; any other token goes to the engine as "cleanText",
    // which rewrites the pasteboard in place. *error is filled when the engine could not be
    // reached or the pasteboard could not be read or written, here or by the engine.
    void cleanPasteboardWithCleaner(
        const QString &pasteboardName, const QString &token, vx::Error *error = nullptr);
    void cleanFileWithOptions(
        const QString &path, const QVariantMap &options, vx::Error *error = nullptr);

    // How cleanTextLater ended.
    struct TextCleaning {
        // The cleaned text; nothing when it was not cleaned, or is longer than asked for.
        std::optional<QString> text;
        // The engine has no cleaner under the token: nothing ran.
        bool cleanerUnknown = false;
        // The engine does not take text this way (an older one): nothing ran.
        bool notTaken = false;
        // The cleaned text is longer than `maxLength`: it was not read.
        bool tooLong = false;
        // The engine could not be reached or started, or the text could not be handed over
        // or read back.
        vx::Error error;
    };
    // Cleans plain text with the engine's cleaner `token` (a token, not a display name),
    // without a pasteboard and without waiting: a short text goes in the engine command
    // "cleanTexts" together with the others asked for at the same time, a longer one (or any,
    // to an engine that does not take them so) travels, with its result, as files in memory
    // handed over with the command "cleanTextFile". Many requests may be out at once, and
    // `done` gets the outcome from this thread's event loop. Starts the engine as an agent
    // when it does not run.
    void cleanTextLater(const QString &text, const QString &token, qsizetype maxLength,
        std::function<void(const TextCleaning &)> done);
    void openVermiloxApp();
    void openVermiloxPreferences();
    // Starts the engine as an agent unless it runs, sends the command and answers the reply's
    // property list: null when it has none or the send failed (then *error is filled).
    QVariant serverCommand(EngineCommand command, const QVariant &param1 = QVariant(),
        const QVariant &param2 = QVariant(), bool waitForReply = true, vx::Error *error = nullptr);

    // The local actions. Every attributed string of the pasteboard is converted and the
    // pasteboard then holds the converted strings in their order; a pasteboard without one
    // stays as it is. False, with *error set and the pasteboard as it was, when it cannot be
    // read or written.
    static bool processPasteboardWithInternalAction(
        const QString &pasteboardName, const QString &action, vx::Error *error = nullptr);
    static vx::AttributedString processAttributedStringWithInternalAction(
        const vx::AttributedString &text, const QString &action);
    // Each attribute run is converted by itself and keeps its attributes, even where the
    // conversion changes its length.
    static vx::AttributedString convertedCaseAttributedStringWithInternalAction(
        const vx::AttributedString &text, const QString &action);

    // Whether the list file has been read: the main application writes it when its engine
    // first starts, so a first start of a client has none.
    bool hasList() const { return !m_listInfo.isEmpty(); }
    // Has the main application write the list when it has not been read: the application is
    // started hidden with "--agent" (its engine writes the list as it starts) or, when it
    // runs, asked to rebuild its lists. The list then arrives as every change does. False
    // when the application could not be started (logged).
    bool startEngineForList();
    // The same, then waits with the event loop running until the list has been read; false
    // when it did not come within the time.
    bool waitForList(int timeoutMs);

    // Re-reads the list file; when it cannot be read everything stays as it was.
    void reloadData();
    // reloadData(), then "VXAgentLibraryChangedNotification".
    void libDataChanged();

    // The agent-mode instance being replaced by a regular one (its unique bus name); empty
    // otherwise.
    QString engineApp() const { return m_engineApp; }

Q_SIGNALS:
    // The list file was read anew.
    void listRead();

private:
    QVariantMap groupNamed(const QString &groupName) const;
    void relaunchWhenGone(const QString &instance);

    QVariantMap m_listInfo;
    QVariantMap m_groupData;
    QStringList m_textEncodingList;
    QVariantMap m_tokenDictionary;
    QVariantMap m_reverseTokenDictionary;
    QStringList m_builtInGroups;
    QStringList m_userGroups;
    QString m_engineApp;
    std::unique_ptr<QDBusServiceWatcher> m_engineAppWatcher;
    int m_observer = 0;
};
