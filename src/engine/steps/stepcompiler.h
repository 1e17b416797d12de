#pragma once

#include "src/engine/core/baseaction.h"

#include <QList>
#include <QVariantList>

// Turns the stored steps of one sub-routine into the objects that run them. Each enabled step
// becomes an object of its class, made with its parameters (plus "identifier"); a step whose
// identifier has no class becomes a plug-in step. The steps between a start and an end of a
// conditional block become the block's steps; blocks nest. A block left open is placed after
// everything else, outer blocks first; an end without an open block is logged and dropped.
class StepCompiler
{
public:
    // The step dictionaries {"identifier", "parameters", "enabled", ...} in order.
    static QList<BaseActionPtr> compileSteps(const QVariantList &steps);
};
