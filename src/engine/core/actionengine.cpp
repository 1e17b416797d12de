#include "src/engine/core/actionengine.h"

#include "common/findreplace/regexstringoperations.h"
#include "platform/core/log.h"
#include "platform/core/mainthread.h"
#include "platform/core/stringstable.h"

namespace
{

const QString labelPrefix = QStringLiteral("#LABEL:");
const QString gosubPrefix = QStringLiteral("#GOSUB:");
const QString spacerToken = QStringLiteral("#SPACER");
const QString nameKey = QStringLiteral("name");
const QString descriptionKey = QStringLiteral("description");
const QString tokensTable = QStringLiteral("Tokens");

// Keeps a value on one of the run stacks for as long as a nested run lasts, also when the
// run ends in an exception: a stale entry would make every later run of that cleaner look
// recursive.
template <typename T> class StackEntry
{
public:
    StackEntry(QList<T> &stack, T value)
        : m_stack(stack)
    {
        m_stack.append(std::move(value));
    }
    ~StackEntry() { m_stack.removeLast(); }
    StackEntry(const StackEntry &) = delete;
    StackEntry &operator=(const StackEntry &) = delete;

private:
    QList<T> &m_stack;
};

bool isHiddenToken(const QString &token)
{
    return token.startsWith(QLatin1String("##")) || token.startsWith(QLatin1String("::"));
}

QVariantMap tokenInfo(const QString &name, const QString &description)
{
    return { { nameKey, name }, { descriptionKey, description } };
}

} // namespace

// What one run keeps while it goes: the cleaners it is inside (token and action, outermost
// first), the sub-routines it called, and the tables it started with, so that every cleaner it
// reaches comes from one state of the tables even when a rebuild happens meanwhile.
struct ActionEngine::Run {
    QStringList actionStack;
    QList<BaseActionPtr> actionObjectStack;
    QStringList subnameStack;
    std::shared_ptr<const Tables> tables;
    // How many RunTurns of this thread are open.
    int turns = 0;
};

ActionEngine::Run &ActionEngine::currentRun()
{
    thread_local Run run;
    return run;
}

ActionEngine &ActionEngine::shared()
{
    static ActionEngine engine;
    return engine;
}

ActionEngine::ActionEngine()
{
    buildDefaultActions();
    buildAllActions();
}

void ActionEngine::doAction(
    const QString &name, vx::AttributedString &text, const QVariantMap &options)
{
    const RunTurn turn;
    shared().performAction(name, text, options);
}

std::shared_mutex &ActionEngine::runLock()
{
    static std::shared_mutex running;
    return running;
}

ActionEngine::RunTurn::RunTurn()
{
    // A nested run is part of the run around it, which holds the lock already: taking it
    // again could wait behind an exclusive holder that waits for the outer run.
    if (currentRun().turns++ > 0)
        return;
    std::shared_mutex &lock = runLock();
    if (!vx::MainThread::isCurrent()) {
        lock.lock_shared();
        return;
    }
    // The exclusive holder may be waiting for this thread: serve it meanwhile.
    if (!lock.try_lock_shared())
        vx::MainThread::waitServing([&lock] { return lock.try_lock_shared(); });
}

ActionEngine::RunTurn::~RunTurn()
{
    if (--currentRun().turns > 0)
        return;
    // The text of the run may be long: the patterns it matched hold it no longer.
    releaseCachedTexts();
    runLock().unlock_shared();
    // The main thread may be waiting for the lock to be free.
    vx::MainThread::wake();
}

void ActionEngine::performAction(
    const QString &name, vx::AttributedString &text, const QVariantMap &options)
{
    if (name.startsWith(labelPrefix))
        return;

    Run &run = currentRun();
    if (name.startsWith(gosubPrefix)) {
        // Sub-routines belong to the cleaner that is running; outside one there is none.
        if (run.actionObjectStack.isEmpty())
            return;
        const QString subroutine = name.mid(gosubPrefix.size());
        if (run.subnameStack.contains(subroutine)) {
            vx::log("subroutine: %@ is being called recursively", subroutine);
            return;
        }
        const StackEntry<QString> entry(run.subnameStack, subroutine);
        const BaseActionPtr running = run.actionObjectStack.last();
        running->performSubroutine(subroutine, text);
        return;
    }

    // The outermost run takes the tables in use; the runs nested in it go on with them.
    const std::shared_ptr<const Tables> current = run.actionStack.isEmpty() ? tables() : run.tables;
    const QString token = tokenFromName(*current, name);
    runResolved(current, token, current->actionList.value(token), text, options);
}

void ActionEngine::doAction(
    const Cleaner &cleaner, vx::AttributedString &text, const QVariantMap &options)
{
    const RunTurn turn;
    ActionEngine &engine = shared();
    const QString &name = cleaner.name();
    // Headings, sub-routines and nested runs are the dispatcher's by name.
    if (!cleaner.m_tables || !currentRun().actionStack.isEmpty() || name.startsWith(labelPrefix)
        || name.startsWith(gosubPrefix)) {
        engine.performAction(name, text, options);
        return;
    }
    engine.runResolved(cleaner.m_tables, cleaner.m_token, cleaner.m_action, text, options);
}

void ActionEngine::runResolved(const std::shared_ptr<const Tables> &current, const QString &token,
    const BaseActionPtr &action, vx::AttributedString &text, const QVariantMap &options)
{
    Run &run = currentRun();
    const bool outermost = run.actionStack.isEmpty();
    if (run.actionStack.contains(token)) {
        vx::log("Action: %@ is being called recursively and thus ignored.", token);
        return;
    }
    const StackEntry<QString> tokenEntry(run.actionStack, token);
    if (!action) {
        vx::log("Action not defined: %@", token);
        return;
    }
    struct Started {
        Run &run;
        bool outermost;
        ~Started()
        {
            if (outermost)
                run.tables.reset();
        }
    } const started { run, outermost };
    if (outermost)
        run.tables = current;
    const StackEntry<BaseActionPtr> actionEntry(run.actionObjectStack, action);
    action->performActionWithOptions(text, options);
}

void ActionEngine::setCustomCleanerSource(std::shared_ptr<CustomCleanerSource> source)
{
    const std::lock_guard lock(m_rebuilding);
    m_customCleaners = std::move(source);
}

ActionEngine::Cleaner ActionEngine::resolveCleaner(const QString &nameOrToken) const
{
    Cleaner cleaner;
    if (nameOrToken.isNull())
        return cleaner;
    cleaner.m_name = nameOrToken;
    cleaner.m_tables = tables();
    cleaner.m_token = tokenFromName(*cleaner.m_tables, nameOrToken);
    cleaner.m_action = cleaner.m_tables->actionList.value(cleaner.m_token);
    cleaner.m_namedByListedToken
        = !nameOrToken.isEmpty() && cleaner.m_tables->tokenDictionary.contains(nameOrToken);
    return cleaner;
}

BaseActionPtr ActionEngine::actionForCleaner(const QString &cleaner) const
{
    const std::shared_ptr<const Tables> current = tables();
    return current->actionList.value(tokenFromName(*current, cleaner));
}

QString ActionEngine::nameFromToken(const QString &token) const
{
    if (token == spacerToken)
        return QStringLiteral("-");
    if (token.startsWith(labelPrefix))
        return vx::format(" %@", token.mid(labelPrefix.size()));
    const QVariantMap info = tables()->tokenDictionary.value(token).toMap();
    const QVariant name = info.value(nameKey);
    return name.isValid() ? name.toString() : token;
}

QString ActionEngine::descriptionFromToken(const QString &token) const
{
    if (token == spacerToken || token.startsWith(labelPrefix))
        return QString("");
    return tables()
        ->tokenDictionary.value(token)
        .toMap()
        .value(descriptionKey, QString(""))
        .toString();
}

QString ActionEngine::tokenFromName(const QString &name) const
{
    return tokenFromName(*tables(), name);
}

// An empty name is no cleaner's name: it passes through and is reported as not defined.
QString ActionEngine::tokenFromName(const Tables &tables, const QString &name)
{
    if (name.startsWith(u'#'))
        return name;
    const QVariant token = tables.reverseTokenDictionary.value(name.toLower());
    return token.isValid() ? token.toString() : name;
}

namespace
{

// The tables the rebuild running on this thread fills.
thread_local void *tablesBeingBuilt = nullptr;

// Has storeObject fill these tables for as long as it lasts, also when a builder fails.
class Building
{
public:
    explicit Building(void *tables) { tablesBeingBuilt = tables; }
    ~Building() { tablesBeingBuilt = nullptr; }
    Building(const Building &) = delete;
    Building &operator=(const Building &) = delete;
};

} // namespace

void ActionEngine::storeObject(BaseActionPtr action, const QString &token)
{
    const auto add = [&](Tables &tables) {
        tables.actionList.insert(token, std::move(action));
        if (!isHiddenToken(token))
            tables.actionNameList.append(token);
    };
    if (tablesBeingBuilt) {
        add(*static_cast<Tables *>(tablesBeingBuilt));
        return;
    }
    // Outside a rebuild: new tables in use, with the action, until the next rebuild.
    const std::lock_guard lock(m_rebuilding);
    auto next = std::make_shared<Tables>(*tables());
    add(*next);
    m_tables.store(std::move(next));
}

void ActionEngine::addLabelToList(const QString &label)
{
    storeObject(BaseAction::action(), labelPrefix + label);
}

void ActionEngine::buildDefaultActions()
{
    const std::lock_guard lock(m_rebuilding);
    m_defaults = {};
    const Building building(&m_defaults);

    // Users see the categories in this order: standard (with the case conversions inside it),
    // line, style, date, miscellaneous, Markdown, HTML-related, HTML tags, last.
    buildStandardActions();
    buildLineActions();
    buildStyleActions();
    buildDateActions();
    buildMiscActions();
    addLabelToList(vx::localized(QStringLiteral("Markdown Cleaners")));
    buildMarkdownActions();
    addLabelToList(vx::localized(QStringLiteral("HTML Cleaners")));
    buildHTMLRelatedActions();
    buildHTMLTagActions();
    buildLastActions();
    addLabelToList(vx::localized(QStringLiteral("Your Custom Cleaners")));
    buildDefTokenInfo();
}

void ActionEngine::buildDefTokenInfo()
{
    m_defaults.tokenDictionary.clear();
    m_defaults.reverseTokenDictionary.clear();
    for (const QString &token : std::as_const(m_defaults.actionNameList)) {
        const QString name = vx::localized(token, tokensTable);
        const QString description
            = vx::localized(token + QStringLiteral("_DESCRIPTION"), tokensTable);
        m_defaults.tokenDictionary.insert(token, tokenInfo(name, description));
        m_defaults.reverseTokenDictionary.insert(name.toLower(), token);
    }
}

void ActionEngine::buildAllActions()
{
    const std::lock_guard lock(m_rebuilding);
    auto next = std::make_shared<Tables>(m_defaults);
    {
        const Building building(next.get());
        buildCustomActions();
    }
    buildTokenInfo(*next);
    // Published whole: a thread that took the old tables keeps them until it lets them go.
    m_tables.store(std::move(next));
}

void ActionEngine::buildCustomActions()
{
    if (!m_customCleaners)
        return;
    for (const QString &uuid : m_customCleaners->customCleanerIDList()) {
        if (BaseActionPtr action = m_customCleaners->actionForID(uuid))
            storeObject(std::move(action), uuid);
    }
}

void ActionEngine::buildTokenInfo(Tables &tables)
{
    if (!m_customCleaners)
        return;
    for (const QString &uuid : m_customCleaners->customCleanerIDList()) {
        const QString name = m_customCleaners->nameForID(uuid);
        tables.tokenDictionary.insert(
            uuid, tokenInfo(name, m_customCleaners->descriptionForID(uuid)));
        tables.reverseTokenDictionary.insert(name.toLower(), uuid);
    }
}
