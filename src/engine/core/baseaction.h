#pragma once

#include "platform/core/attributedstring.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class QObject;

// The root of everything the engine runs: built-in cleaners, compiled custom cleaners and
// their steps. An action edits the attributed string it is given in place and returns nothing.
// Actions are shared: the registry keeps them, and a run in progress holds the ones it uses.
class BaseAction
{
public:
    BaseAction() = default;
    virtual ~BaseAction();
    BaseAction(const BaseAction &) = delete;
    BaseAction &operator=(const BaseAction &) = delete;

    // An action that does nothing (labels, "#SPACER", "#NOTHING").
    static std::shared_ptr<BaseAction> action();

    // What the dispatcher calls. Options go only to the action named by the run; this one
    // ignores them and calls performAction. Actions that read options override it.
    virtual void performActionWithOptions(vx::AttributedString &text, const QVariantMap &options);
    // The work; nothing here.
    virtual void performAction(vx::AttributedString &text);
    // A "#GOSUB:" call while this action is the innermost one running; nothing here.
    virtual void performSubroutine(const QString &name, vx::AttributedString &text);
    // performAction on a plain text in well-formed UTF-8, without decoding it, for the actions
    // and texts where that gives the same bytes: the number of changes made; nothing, the text
    // untouched, where it would not (here, always).
    virtual std::optional<qsizetype> performActionOnUtf8(QByteArray &text);

    // An object the action may report to; not owned, and never read by BaseAction itself.
    QObject *delegate() const { return m_delegate; }
    virtual void setDelegate(QObject *delegate) { m_delegate = delegate; }

private:
    QPointer<QObject> m_delegate;
};

using BaseActionPtr = std::shared_ptr<BaseAction>;
