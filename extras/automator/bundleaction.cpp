#include "extras/automator/bundleaction.h"

std::shared_ptr<Vermilox7NameTokenTransformer> VXBundleAction::initialize()
{
    return Vermilox7NameTokenTransformer::registeredTransformer();
}

void VXSetWorkflowActionError(vx::Error *error, qint64 code, const QString &description)
{
    if (error)
        *error = vx::Error(VXBundleAction::ErrorDomain, code, description);
}
