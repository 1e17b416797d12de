#include "extras/automator/batchapply.h"

batchapply::batchapply()
    : m_clArray(initialize()->libraryList())
{
}

QStringList batchapply::extensionList(const QVariant &extensionListString)
{
    QStringList extensions;
    for (const QString &part : extensionListString.toString().split(u' ', Qt::SkipEmptyParts))
        extensions.append(part.toLower());
    return extensions;
}

QVariantMap batchapply::cleaningOptions() const
{
    QVariantMap options = m_parameters;
    options.insert(
        QStringLiteral("extensions"), extensionList(m_parameters.value(ExtensionListStringKey)));
    return options;
}

QVariant batchapply::runWithInput(const QVariant &input, vx::Error *error)
{
    if (input.typeId() != QMetaType::QVariantList && input.typeId() != QMetaType::QStringList) {
        VXSetWorkflowActionError(
            error, UnsupportedInputError, QStringLiteral("The input is not a list of paths."));
        return input;
    }
    const QVariant reply = m_engine.serverCommand(
        QStringLiteral("cleanFiles:withOptions:"), input.toList(), cleaningOptions(), true, error);
    m_logLines.clear();
    for (const QVariant &line : reply.toList())
        m_logLines.append(line.toString());
    return input;
}
