/*
 * Supplies the do-nothing defaults of an action; performActionWithOptions drops its options and
 * forwards to the virtual performAction, so a subclass without options overrides only the latter.
 */
#include "src/engine/core/baseaction.h"

#include <QObject>

BaseAction::~BaseAction() = default;

std::shared_ptr<BaseAction> BaseAction::action()
{
    return std::make_shared<BaseAction>();
}

void BaseAction::performActionWithOptions(vx::AttributedString &text, const QVariantMap &)
{
    performAction(text);
}

void BaseAction::performAction(vx::AttributedString &) { }

void BaseAction::performSubroutine(const QString &, vx::AttributedString &) { }

std::optional<qsizetype> BaseAction::performActionOnUtf8(QByteArray &)
{
    return std::nullopt;
}
