#pragma once

#include "model/engineprotocol.h"
#include "model/observable.h"
#include "platform/core/attributedstring.h"

#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

// Posted on the distributed centre (no object) whenever the library took in new lists.
inline const QString VXCleanerLibraryChangedNotification
    = QStringLiteral("VXCleanerLibraryChangedNotification");

// The cleaner library as a client sees it: names, descriptions and groups of all cleaners,
// read from the shared list file the group manager writes, and the engine command client that
// asks the main application to clean text through named pasteboards and the engine command
// event.
//
// Inside the main application an in-process subclass, installed as the shared instance at
// launch, takes the lists straight from the group manager (retrieveListsDictionary) and runs
// commands without an event (serverCommand).
//
// A change of the apply list is announced under "ccApplyList". Main thread only.
class ClientCleanerLibrary : public Observable
{
    Q_OBJECT
public:
    inline static const QString EngineBundleIdentifier
        = QString::fromLatin1(EngineProtocolNames::EngineBundleIdentifier);
    inline static const QString HelperBundleIdentifier
        = QStringLiteral("com.quillfen.vermilox.helper");
    inline static const QString PlainTextPasteboardName = QStringLiteral("vermiloxApp");
    inline static const QString RichTextPasteboardName = QStringLiteral("vermILOXApp");
    inline static const QString ApplyListKey = QStringLiteral("ccApplyList");
    // Label rows are shown with the label marker before them.
    static constexpr int LabelWithMarkerOption = 1;

    // The instance shared by every caller: the one installed, else a plain library made on
    // first use (once, whichever threads ask first).
    static ClientCleanerLibrary &sharedInstance();
    // The main application installs its in-process library at launch, before anything asks.
    static void installSharedInstance(std::shared_ptr<ClientCleanerLibrary> library);

    // Loads the lists and follows "VXGroupsChangedNotification". A subclass that serves the
    // lists itself calls updateCleanerLists() at the end of its own constructor, where its
    // retrieveListsDictionary() is in place.
    ClientCleanerLibrary();
    ~ClientCleanerLibrary() override;

    // Names and lists.
    QStringList builtInGroupNames() const;
    QStringList userGroupNames() const;
    QVariantList masterCleanerLists() const;
    // The "richlist" of the first group of that exact name; nothing when none.
    std::optional<QVariantList> namedRichList(const QString &name) const;
    QStringList namedList(const QString &name) const;
    QString nameForToken(const QString &token, int options = 0) const;
    QString tokenForName(const QString &name) const;
    QString descriptionForToken(const QString &token) const;
    QString nameForLabelToken(const QString &token) const;
    static bool tokenIsLabel(const QString &token);
    static bool tokenIsSeparator(const QString &token);
    static QString tokenForLabelName(const QString &name);
    static QString labelMarker();
    // The tokens of "Library" but "#ZARUVAD" and "#SPACER".
    QStringList zaRuvadList() const;
    const QStringList &ccApplyList() const { return m_applyList; }
    // The tokens of the apply list's names, in the same order: what a step that applies a
    // cleaner stores, so that renaming the cleaner does not break the step.
    const QStringList &ccApplyTokens() const { return m_applyTokens; }
    const QString &applyListFilter() const { return m_applyListFilter; }
    void setApplyListFilter(const QString &filter);
    void clearApplyListFilter() { setApplyListFilter(QString()); }

    // Takes new lists: the given dictionary, or when none the one retrieveListsDictionary()
    // gives (keeping the current lists when that gives nothing). Rebuilds the apply list and
    // posts "VXCleanerLibraryChangedNotification".
    void updateCleanerLists(const std::optional<QVariantMap> &lists = std::nullopt);
    // The shared list file, read as a dictionary; nothing when it cannot be read.
    virtual std::optional<QVariantMap> retrieveListsDictionary() const;
    // The distributed "VXGroupsChangedNotification": its user info is the new lists (the
    // file is read when it came without), then one more change notification.
    void libDataChanged(const QVariantMap &userInfo);

    // Engine client. Each command starts the main application when it does not run and
    // waits for the reply; the reply's property list, or nothing when the engine could not be
    // reached or did not answer with data.
    virtual std::optional<QVariant> serverCommand(EngineCommand command,
        const QVariant &param1 = QVariant(), const QVariant &param2 = QVariant(),
        bool waitForReply = true);
    void cleanPasteboard(const QString &pasteboardName, const QString &token);
    QString cleanPlainText(const QString &text, const QString &token);
    vx::AttributedString cleanRTFText(const vx::AttributedString &text, const QString &token);
    std::optional<QList<vx::AttributedString>> cleanRTFArray(
        const QList<vx::AttributedString> &texts, const QString &token);
    void resetEngine();

    static bool isEngineRunning();
    static bool findRunningAppViaBundleID(const QString &bundleId);
    static bool launchVermiloxApp();
    static void quitAppWithBundleID(const QString &bundleId);
    static void quitEngine();

private:
    void updateCCApplyList();
    QString libraryGroupName() const;

    QVariantMap m_listInfo;
    QVariantMap m_tokenDictionary;
    QVariantMap m_reverseTokenDictionary;
    QString m_applyListFilter;
    QStringList m_applyList;
    QStringList m_applyTokens;
    int m_observer = 0;
};

// Whether the engine application runs, for callers without a library at hand.
bool VXIsEngineRunning();
