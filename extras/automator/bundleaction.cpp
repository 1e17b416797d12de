/*
 * Connects actions to the registered transformer, caches its cleaner list per action object, and
 * fills in their errors.
 */
#include "extras/automator/bundleaction.h"

std::shared_ptr<Vermilox7NameTokenTransformer> VXBundleAction::initialize()
{
    return Vermilox7NameTokenTransformer::registeredTransformer();
}

const QVariantList &VXBundleAction::clArray() const
{
    // An empty list counts as fetched too, so this object does not ask again.
    if (!m_clArray)
        m_clArray = initialize()->libraryList();
    return *m_clArray;
}

void VXSetWorkflowActionError(vx::Error *error, qint64 code, const QString &description)
{
    if (error)
        *error = vx::Error(VXBundleAction::ErrorDomain, code, description);
}
