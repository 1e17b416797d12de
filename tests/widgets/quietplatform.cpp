#include <QString>
#include <QtGlobal>

namespace
{

// The offscreen platform warns each time a window asks for what it cannot show (opacity,
// raising); the widgets still keep the values, which is what the tests read.
QtMessageHandler previousHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

const bool installed = [] {
    previousHandler = qInstallMessageHandler(quietHandler);
    return true;
}();

} // namespace
