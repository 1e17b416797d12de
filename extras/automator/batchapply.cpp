#include "extras/automator/batchapply.h"

batchapply::batchapply()
{
    initialize();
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
    vx::Error failure;
    const QVariant reply = m_engine.serverCommand(QStringLiteral("cleanFiles:withOptions:"),
        input.toList(), cleaningOptions(), true, &failure);
    m_logLines.clear();
    m_failures.clear();
    const QVariantMap answer = reply.toMap();
    for (const QVariant &line : answer.value(QStringLiteral("log")).toList())
        m_logLines.append(line.toString());
    for (const QVariant &line : answer.value(QStringLiteral("failures")).toList())
        m_failures.append(line.toString());
    if (!failure && !m_failures.isEmpty())
        failure = vx::Error(ErrorDomain, CleaningFailedError, m_failures.join(u'\n'));
    if (failure && error)
        *error = failure;
    return input;
}
