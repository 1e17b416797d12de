#pragma once

#include "extras/automator/vermilox7nametokentransformer.h"
#include "extras/automator/workflowengineclient.h"
#include "platform/core/error.h"

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

// What a workflow gives each of its actions: a parameters dictionary that the action's
// settings fill, and one run per run of the workflow, from the step's input to its output.
// Both actions of the suite carry the same engine client and share the name and token
// transformer.
class VXBundleAction
{
public:
    // Parameter keys the settings of the actions fill.
    inline static const QString CleanerNameKey = QStringLiteral("cleanerName");
    inline static const QString ExtensionListStringKey = QStringLiteral("extensionListString");

    // The domain of the failures a run reports beside passing its input on.
    inline static const QString ErrorDomain = QStringLiteral("VXWorkflowActionErrorDomain");
    enum ErrorCode : qint64 {
        MissingCleanerError = 1, // no "cleanerName" parameter
        UnsupportedInputError = 2, // input the action does not work on
        PasteboardError = 3, // the text could not be handed to the engine
        CleaningFailedError = 4, // some files could not be cleaned or written
        BatchCutShortError = 5, // the engine ended (or stopped answering) during the batch
    };

    virtual ~VXBundleAction() = default;

    // Sets the class up once per process: the transformer is registered under its name unless
    // one already is. Every constructor calls it.
    static std::shared_ptr<Vermilox7NameTokenTransformer> initialize();

    // The cleaners to choose from ({"name", "token"}), as the transformer gives them when first
    // asked: the lists are read only by a run that shows them.
    const QVariantList &clArray() const;

    QVariantMap &parameters() { return m_parameters; }
    const QVariantMap &parameters() const { return m_parameters; }
    void setParameters(const QVariantMap &parameters) { m_parameters = parameters; }

    // Runs the action once. Where a run cannot do its work it passes its input on unchanged,
    // as a workflow expects, and says why in *error.
    virtual QVariant runWithInput(const QVariant &input, vx::Error *error = nullptr) = 0;

    VXWorkflowEngineClient &engineClient() { return m_engine; }

protected:
    VXBundleAction() = default;

    QVariantMap m_parameters;
    VXWorkflowEngineClient m_engine;

private:
    mutable std::optional<QVariantList> m_clArray;
};

// Fills *error, when asked for, with an error of the action domain.
void VXSetWorkflowActionError(vx::Error *error, qint64 code, const QString &description);
