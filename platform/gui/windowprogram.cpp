/*
 * Builds the application and its command line, and turns the saving of a picture into the
 * program's exit code.
 */
#include "platform/gui/windowprogram.h"

#include <QImage>

namespace vx
{

WindowProgram::WindowProgram(int &argc, char **argv, const QString &name,
    const QString &description, const QString &valueName)
    : application(argc, argv)
    , screenshot(QStringLiteral("screenshot"), description, valueName)
{
    QApplication::setApplicationName(name);
    parser.addHelpOption();
    parser.addOption(screenshot);
}

void WindowProgram::exitWithPicture(const QImage &picture)
{
    const bool saved = picture.save(picturePath(), "PNG");
    // Has an effect only while the event loop runs.
    application.exit(saved ? 0 : 1);
}

} // namespace vx
