#include "src/app/dbuserrors.h"

#include "src/engine/server/scriptingcommands.h"

namespace AppDBusErrors
{

QString nameFor(const vx::Error &error)
{
    if (error.domain == QLatin1String(ScriptingErrorDomain) && error.code == ScriptingNoPicker)
        return NoPicker;
    if (error.domain == QLatin1String(ScriptingErrorDomain)
        && error.code == ScriptingUnknownCleaner)
        return UnknownCleaner;
    return Failed;
}

} // namespace AppDBusErrors
