#pragma once

#include "src/engine/core/baseaction.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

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
// Threads: a rebuild never changes a table in place. It makes new tables and publishes them
// at once, so any thread may look tokens and names up at any time, and a run goes on with the
// cleaners it started with. What a run keeps while it goes (the cleaners it is inside, the
// sub-routines it called, the tables it started with) belongs to the thread it runs on, so
// runs of different threads go on side by side and never see each other's stacks. A run
// nested in another on the same thread (a cleaner that runs a cleaner) is part of that run.
// Every outermost run holds runLock shared; whoever must have the engine to itself holds it
// exclusively, and runs wait meanwhile. A thread holding it may wait for the main thread
// (vx::MainThread::call), so the main thread waits for it only while serving such calls.
class ActionEngine
{
    struct Tables;

public:
    static ActionEngine &shared();

    // A cleaner named by token or display name, looked up once in one state of the tables, so
    // that every step of a request (whether it does anything, running it, counting it) sees the
    // same cleaner, whatever a rebuild does meanwhile. Cheap to copy.
    class Cleaner
    {
    public:
        Cleaner() = default;
        // As the caller named it (the statistics count it so); null when it named none.
        const QString &name() const { return m_name; }
        bool isNull() const { return m_name.isNull(); }
        const QString &token() const { return m_token; }
        // The action it runs, or null when no cleaner has that token or name.
        const BaseActionPtr &action() const { return m_action; }
        // Whether it was named by a token the lists offer (tokenDictionary), not a name.
        bool isNamedByListedToken() const { return m_namedByListedToken; }

    private:
        friend class ActionEngine;
        QString m_name;
        QString m_token;
        BaseActionPtr m_action;
        std::shared_ptr<const Tables> m_tables;
        bool m_namedByListedToken = false;
    };
    Cleaner resolveCleaner(const QString &nameOrToken) const;

    // The dispatcher: runs a cleaner, named by token or by display name, on the text in place.
    // Waits only while somebody holds runLock exclusively.
    static void doAction(
        const QString &name, vx::AttributedString &text, const QVariantMap &options = {});
    // The same for a cleaner looked up already: an outermost run goes on with the tables it was
    // found in; a run nested in another looks it up in the tables of that run, as any nested
    // run does.
    static void doAction(
        const Cleaner &cleaner, vx::AttributedString &text, const QVariantMap &options = {});
    void performAction(
        const QString &name, vx::AttributedString &text, const QVariantMap &options = {});
    // Held shared by every outermost run (through RunTurn); held exclusively, it keeps every
    // new run waiting until it is let go.
    static std::shared_mutex &runLock();

    // Marks a run of the calling thread for its life: the outermost one on a thread holds
    // runLock shared, and on the main thread it serves the calls of other threads while it
    // waits for it (the exclusive holder may be waiting for one).
    class RunTurn
    {
    public:
        RunTurn();
        ~RunTurn();
        RunTurn(const RunTurn &) = delete;
        RunTurn &operator=(const RunTurn &) = delete;
    };

    // Rebuild the custom cleaners on top of the built-ins (a rebuild throws away compiled
    // custom cleaners). Runs in progress keep the cleaners they started with.
    void resetActions() { buildAllActions(); }
    void customCleanersChanged() { buildAllActions(); }
    // Where custom cleaners come from; used from the next rebuild on. Null: none.
    void setCustomCleanerSource(std::shared_ptr<CustomCleanerSource> source);

    // Tokens offered to users, in order: built-ins with their labels and the spacer, then
    // the custom cleaners.
    QStringList actionNameList() const { return tables()->actionNameList; }
    // token -> {"name", "description"}.
    QVariantMap tokenDictionary() const { return tables()->tokenDictionary; }
    // lower-cased display name -> token.
    QVariantMap reverseTokenDictionary() const { return tables()->reverseTokenDictionary; }
    // The action registered under a token, or null.
    BaseActionPtr actionForToken(const QString &token) const
    {
        return tables()->actionList.value(token);
    }
    // The action a cleaner named by token or display name runs, or null; one lookup in one
    // state of the tables.
    BaseActionPtr actionForCleaner(const QString &cleaner) const;

    QString nameFromToken(const QString &token) const;
    QString descriptionFromToken(const QString &token) const;
    // A string starting with "#" is a token already; anything else is looked up by display
    // name, ignoring case, and passes through unchanged when no cleaner has that name.
    QString tokenFromName(const QString &name) const;

    // Registers an action under a token (offered to users unless it starts with "##" or "::"):
    // in the tables a rebuild is making, or else in the tables in use until the next rebuild.
    void storeObject(BaseActionPtr action, const QString &token);
    // A heading row "#LABEL:<label>" that does nothing when run.
    void addLabelToList(const QString &label);

private:
    // What a rebuild replaces, never changed once published.
    struct Tables {
        QStringList actionNameList;
        QHash<QString, BaseActionPtr> actionList;
        QVariantMap tokenDictionary;
        QVariantMap reverseTokenDictionary;
    };

    ActionEngine();

    std::shared_ptr<const Tables> tables() const { return m_tables.load(); }
    struct Run;
    static Run &currentRun();
    static QString tokenFromName(const Tables &tables, const QString &name);
    // Runs the action of `token`, found in `tables`, as the outermost run or nested in one.
    void runResolved(const std::shared_ptr<const Tables> &tables, const QString &token,
        const BaseActionPtr &action, vx::AttributedString &text, const QVariantMap &options);

    void buildDefaultActions();
    void buildAllActions();
    void buildDefTokenInfo();
    void buildTokenInfo(Tables &tables);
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
    Tables m_defaults;
    // The tables in use, swapped whole by a rebuild.
    std::atomic<std::shared_ptr<const Tables>> m_tables;
    // Rebuilds take turns.
    std::mutex m_rebuilding;

    std::shared_ptr<CustomCleanerSource> m_customCleaners;
};
