#pragma once

#include "src/engine/core/baseaction.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// Where the registry finds the custom cleaners it offers after the built-ins: their uuids in
// display order, their names and descriptions, and the action that runs one of them.
class CustomCleanerSource
{
public:
    virtual ~CustomCleanerSource() = default;
    virtual QStringList customCleanerIDList() const = 0;
    virtual QString nameForID(const QString &uuid) const = 0;
    virtual QString descriptionForID(const QString &uuid) const = 0;
    // A new action at every rebuild, so a cleaner is compiled afresh after each one.
    virtual BaseActionPtr actionForID(const QString &uuid) const = 0;
};

// The one registry of every cleaner the engine can run, and the one dispatcher every run goes
// through. A cleaner is named by a token: a built-in token ("#ZAVER"), a pseudo token
// ("#LABEL:<text>", "#SPACER", "#GOSUB:<name>") or a custom cleaner's uuid. Tokens whose first
// two characters are "##" or "::" are runnable but never offered in actionNameList.
//
// The stacks of runs in progress are shared by every run: runs through doAction, from any
// thread, take turns; everything else is for the main thread.
class QRecursiveMutex;

class ActionEngine
{
public:
    static ActionEngine &shared();

    // The dispatcher: runs a cleaner, named by token or by display name, on the text in place.
    // Waits while a run of another thread holds runLock.
    static void doAction(
        const QString &name, vx::AttributedString &text, const QVariantMap &options = {});
    void performAction(
        const QString &name, vx::AttributedString &text, const QVariantMap &options = {});
    // Held by doAction for the whole of a run.
    static QRecursiveMutex &runLock();

    // Rebuild the custom cleaners on top of the built-ins (a rebuild throws away compiled
    // custom cleaners). Waits while a run of another thread holds runLock: that run reads the
    // cleaners being rebuilt.
    void resetActions();
    void customCleanersChanged() { buildAllActions(); }
    // Where custom cleaners come from; used from the next rebuild on. Null: none.
    void setCustomCleanerSource(std::shared_ptr<CustomCleanerSource> source);

    // Tokens offered to users, in order: built-ins with their labels and the spacer, then
    // the custom cleaners.
    const QStringList &actionNameList() const { return m_actionNameList; }
    // token -> {"name", "description"}.
    const QVariantMap &tokenDictionary() const { return m_tokenDictionary; }
    // lower-cased display name -> token.
    const QVariantMap &reverseTokenDictionary() const { return m_reverseTokenDictionary; }
    // The action registered under a token, or null.
    BaseActionPtr actionForToken(const QString &token) const { return m_actionList.value(token); }

    QString nameFromToken(const QString &token) const;
    QString descriptionFromToken(const QString &token) const;
    // A string starting with "#" is a token already; anything else is looked up by display
    // name, ignoring case, and passes through unchanged when no cleaner has that name.
    QString tokenFromName(const QString &name) const;

    // Registers an action under a token (offered to users unless it starts with "##" or "::").
    void storeObject(BaseActionPtr action, const QString &token);
    // A heading row "#LABEL:<label>" that does nothing when run.
    void addLabelToList(const QString &label);

private:
    ActionEngine();

    void buildDefaultActions();
    void buildAllActions();
    void buildDefTokenInfo();
    void buildTokenInfo();
    void buildCustomActions();

    // The catalogue of built-in cleaners, one builder per category (actioncatalogue.cpp).
    void buildStandardActions();
    void buildCaseActions();
    void buildLineActions();
    void buildStyleActions();
    void buildDateActions();
    void buildMiscActions();
    void buildMarkdownActions();
    void buildHTMLRelatedActions();
    void buildHTMLTagActions();
    void buildLastActions();

    // The built-ins, as registered once at creation.
    QStringList m_defActionNameList;
    QHash<QString, BaseActionPtr> m_defActionList;
    QVariantMap m_defTokenDictionary;
    QVariantMap m_defReverseDictionary;

    QStringList m_actionNameList;
    QHash<QString, BaseActionPtr> m_actionList;
    QVariantMap m_tokenDictionary;
    QVariantMap m_reverseTokenDictionary;

    // The runs in progress, outermost first.
    QStringList m_actionStack;
    QList<BaseActionPtr> m_actionObjectStack;
    QStringList m_subnameStack;

    std::shared_ptr<CustomCleanerSource> m_customCleaners;
};
