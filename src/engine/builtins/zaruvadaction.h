#pragma once

#include "src/engine/core/baseaction.h"

#include <QStringList>

// The user's own Zaver: the cleaners listed in the data package's "zaruvad.plist" (version 1),
// run in order through the dispatcher. The list never runs itself ("#ZARUVAD" is left out), and
// an empty or unusable list runs "#ZAVER".
class ZaRuvadAction : public BaseAction
{
public:
    static std::shared_ptr<ZaRuvadAction> action();

    void performAction(vx::AttributedString &text) override;

    // The tokens a run uses, read afresh from the data package each time.
    static QStringList zaRuvadTokens();
};
