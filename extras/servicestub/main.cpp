// servicestub: the program of the Services bundle the main application installs for the user.
// It does nothing but quit by itself a little after it was started.

#include "extras/servicestub/servicestubappdelegate.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("servicestub"));
    ServicestubAppDelegate delegate;
    QTimer::singleShot(0, &delegate, &ServicestubAppDelegate::applicationDidFinishLaunching);
    return application.exec();
}
