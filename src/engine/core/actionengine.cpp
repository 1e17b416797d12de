#include "src/engine/core/actionengine.h"

#include "platform/core/log.h"
#include "platform/core/stringstable.h"

#include <QMutex>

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
    const QMutexLocker lock(&runLock());
    shared().performAction(name, text, options);
}

QRecursiveMutex &ActionEngine::runLock()
{
    // The engine keeps the stacks of the cleaner that runs: a document window cleans a long
    // text on a worker thread while the main thread may serve a request, so runs take turns.
    static QRecursiveMutex running;
    return running;
}

void ActionEngine::performAction(
    const QString &name, vx::AttributedString &text, const QVariantMap &options)
{
    if (name.startsWith(labelPrefix))
        return;

    if (name.startsWith(gosubPrefix)) {
        // Sub-routines belong to the cleaner that is running; outside one there is none.
        if (m_actionObjectStack.isEmpty())
            return;
        const QString subroutine = name.mid(gosubPrefix.size());
        if (m_subnameStack.contains(subroutine)) {
            vx::log("subroutine: %@ is being called recursively", subroutine);
            return;
        }
        const StackEntry<QString> entry(m_subnameStack, subroutine);
        const BaseActionPtr running = m_actionObjectStack.last();
        running->performSubroutine(subroutine, text);
        return;
    }

    const QString token = tokenFromName(name);
    if (m_actionStack.contains(token)) {
        vx::log("Action: %@ is being called recursively and thus ignored.", token);
        return;
    }
    const StackEntry<QString> tokenEntry(m_actionStack, token);
    const BaseActionPtr action = m_actionList.value(token);
    if (!action) {
        vx::log("Action not defined: %@", token);
        return;
    }
    const StackEntry<BaseActionPtr> actionEntry(m_actionObjectStack, action);
    action->performActionWithOptions(text, options);
}

void ActionEngine::resetActions()
{
    const QMutexLocker lock(&runLock());
    buildAllActions();
}

void ActionEngine::setCustomCleanerSource(std::shared_ptr<CustomCleanerSource> source)
{
    m_customCleaners = std::move(source);
}

QString ActionEngine::nameFromToken(const QString &token) const
{
    if (token == spacerToken)
        return QStringLiteral("-");
    if (token.startsWith(labelPrefix))
        return vx::format(" %@", token.mid(labelPrefix.size()));
    const QVariantMap info = m_tokenDictionary.value(token).toMap();
    const QVariant name = info.value(nameKey);
    return name.isValid() ? name.toString() : token;
}

QString ActionEngine::descriptionFromToken(const QString &token) const
{
    if (token == spacerToken || token.startsWith(labelPrefix))
        return QString("");
    return m_tokenDictionary.value(token).toMap().value(descriptionKey, QString("")).toString();
}

// An empty name is no cleaner's name: it passes through and is reported as not defined.
QString ActionEngine::tokenFromName(const QString &name) const
{
    if (name.startsWith(u'#'))
        return name;
    const QVariant token = m_reverseTokenDictionary.value(name.toLower());
    return token.isValid() ? token.toString() : name;
}

void ActionEngine::storeObject(BaseActionPtr action, const QString &token)
{
    m_actionList.insert(token, std::move(action));
    if (!isHiddenToken(token))
        m_actionNameList.append(token);
}

void ActionEngine::addLabelToList(const QString &label)
{
    storeObject(BaseAction::action(), labelPrefix + label);
}

void ActionEngine::buildDefaultActions()
{
    m_actionList.clear();
    m_actionNameList.clear();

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

    m_defActionList = m_actionList;
    m_defActionNameList = m_actionNameList;
    buildDefTokenInfo();
}

void ActionEngine::buildDefTokenInfo()
{
    m_defTokenDictionary.clear();
    m_defReverseDictionary.clear();
    for (const QString &token : std::as_const(m_defActionNameList)) {
        const QString name = vx::localized(token, tokensTable);
        const QString description
            = vx::localized(token + QStringLiteral("_DESCRIPTION"), tokensTable);
        m_defTokenDictionary.insert(token, tokenInfo(name, description));
        m_defReverseDictionary.insert(name.toLower(), token);
    }
}

void ActionEngine::buildAllActions()
{
    m_actionList = m_defActionList;
    m_actionNameList = m_defActionNameList;
    buildCustomActions();
    buildTokenInfo();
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

void ActionEngine::buildTokenInfo()
{
    m_tokenDictionary = m_defTokenDictionary;
    m_reverseTokenDictionary = m_defReverseDictionary;
    if (!m_customCleaners)
        return;
    for (const QString &uuid : m_customCleaners->customCleanerIDList()) {
        const QString name = m_customCleaners->nameForID(uuid);
        m_tokenDictionary.insert(uuid, tokenInfo(name, m_customCleaners->descriptionForID(uuid)));
        m_reverseTokenDictionary.insert(name.toLower(), uuid);
    }
}
