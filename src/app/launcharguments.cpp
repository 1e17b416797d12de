/*
 * Sorts command-line arguments into switches, addresses and files. absolute() turns relative paths
 * into full ones against a given folder but leaves switches in place, so its result can still go
 * through scan(), which sets the mode flags and collects what is to be opened.
 */
#include "src/app/launcharguments.h"

#include "src/app/urlactions.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace
{

bool isOption(const QString &argument)
{
    return argument.startsWith(QLatin1Char('-'));
}

bool hasScheme(const QString &argument)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(argument).hasMatch();
}

bool isFileURL(const QString &argument)
{
    return argument.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
}

} // namespace

// Only the first known switch counts: "--agent --showprefs a.txt" sets agentMode alone and opens
// "a.txt". The list must not include the program's name, which would be taken as something to
// open.
LaunchArguments LaunchArguments::scan(const QStringList &arguments)
{
    LaunchArguments result;
    bool scanning = true;
    for (const QString &argument : arguments) {
        if (scanning && argument == u"--agent") {
            result.agentMode = true;
            scanning = false;
        } else if (scanning && argument == u"--showprefs") {
            result.showPrefsAfterLaunch = true;
            scanning = false;
        } else if (!isOption(argument) && !argument.isEmpty()) {
            result.toOpen.append(isFileURL(argument) ? QUrl(argument).toLocalFile() : argument);
        }
    }
    return result;
}

bool LaunchArguments::isAddress(const QString &argument)
{
    // The application's own scheme is an address with or without "//": as a path it would
    // open or import whatever file followed it.
    if (argument.startsWith(AppURLActions::Scheme + QLatin1Char(':'), Qt::CaseInsensitive))
        return true;
    return hasScheme(argument) && !isFileURL(argument);
}

QStringList LaunchArguments::absolute(const QStringList &arguments, const QString &workingDirectory)
{
    QStringList result;
    const QDir base(workingDirectory);
    for (const QString &argument : arguments) {
        // Addresses must be caught before the path branch, which would join them to the folder.
        // There "../a.txt" in "/home/docs" becomes "/home/a.txt".
        if (isOption(argument) || argument.isEmpty() || isAddress(argument))
            result.append(argument);
        else if (isFileURL(argument))
            result.append(QUrl(argument).toLocalFile());
        else
            result.append(QDir::cleanPath(base.absoluteFilePath(argument)));
    }
    return result;
}
