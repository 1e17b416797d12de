#pragma once

#include "src/engine/core/baseaction.h"

#include <QVariantMap>

// Finds every match of a text and runs a cleaner on each match alone, from the last match to
// the first, so a cleaner that changes a match's length leaves the earlier matches in place.
//
// The information dictionary: "find" (without it nothing happens), "type" (0 plain text with
// escape sequences, 1 regular expression), "ignore_case", "granularity" (plain finds) and
// "cleaner_name".
class FindAndApplyAction : public BaseAction
{
public:
    enum ActionType : qint64 { ApplyCleaner = 0 };

    FindAndApplyAction(const QVariantMap &info, qint64 actionType);

    static std::shared_ptr<FindAndApplyAction> findAndApplyCleanerAction(const QVariantMap &info);

    void performAction(vx::AttributedString &text) override;
    // What is done to one match.
    void applyActionToSubText(vx::AttributedString &piece);

    const QVariantMap &actionInfo() const { return m_actionInfo; }
    qint64 actionType() const { return m_actionType; }

private:
    const QVariantMap m_actionInfo;
    const qint64 m_actionType;
};

// Runs the cleaner "cleaner_name" of its dictionary on a piece of text handed to it; on its
// own it changes nothing.
class FindTaggedTextAction : public BaseAction
{
public:
    explicit FindTaggedTextAction(const QVariantMap &info);

    static std::shared_ptr<FindTaggedTextAction> findTaggedTextAction(const QVariantMap &info);

    void applyActionToSubText(vx::AttributedString &piece);

    const QVariantMap &actionInfo() const { return m_actionInfo; }

private:
    const QVariantMap m_actionInfo;
};
