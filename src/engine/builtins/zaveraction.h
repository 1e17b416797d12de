#pragma once

#include "src/engine/core/baseaction.h"

#include <QStringList>

class MultiAction;

// The classic all-round clean-up of mail and forwarded text: control and forwarding
// characters, MIME encoding, curly quotes, paragraphs, extra spaces and extra blank lines,
// each run through the dispatcher as its own cleaner.
class ZaverAction : public BaseAction
{
public:
    ZaverAction();

    static std::shared_ptr<ZaverAction> action();
    // The cleaners it runs, in order.
    static const QStringList &zaverTokens();

    void performAction(vx::AttributedString &text) override;

private:
    std::shared_ptr<MultiAction> m_steps;
};
