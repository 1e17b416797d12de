#include "src/app/dbuserrors.h"

#include "src/engine/server/scriptingcommands.h"

namespace AppDBusErrors
{

QString nameFor(const vx::Error &error)
{
    if (error.domain != QLatin1String(ScriptingErrorDomain))
        return Failed;
    switch (error.code) {
    case ScriptingNoPicker:
        return NoPicker;
    case ScriptingUnknownCleaner:
        return UnknownCleaner;
    case ScriptingNoCleaner:
        return QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    case ScriptingNothingOnPasteboard:
        return NothingOnPasteboard;
    default:
        return Failed;
    }
}

} // namespace AppDBusErrors
