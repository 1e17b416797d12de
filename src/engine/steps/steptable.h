#pragma once

#include "src/engine/steps/stepaction.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

// The step classes of custom cleaners: which class runs a step identifier, and how a class
// is made from the step's parameters. Identifiers without a row are plug-in steps.
namespace StepTable
{

// identifier -> class name: the first rows and the extended rows merged.
const QHash<QString, QString> &commandMap();
const QHash<QString, QString> &extendedStepMap();

// A new step of the named class with the parameters; null when no class has that name.
StepActionPtr createStep(const QString &className, const QVariantMap &params);

} // namespace StepTable
