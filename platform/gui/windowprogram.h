#pragma once

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

class QImage;

namespace vx
{

// The start of a program that shows a window of the suite without the rest of it: the
// application, named `name`, and its command line, which knows --help and --screenshot (its
// value named `valueName`, described by `description`). The program adds its own options to
// `parser`, then calls process().
class WindowProgram
{
public:
    WindowProgram(int &argc, char **argv, const QString &name, const QString &description,
        const QString &valueName = QStringLiteral("png"));

    void process() { parser.process(application); }
    bool takesPicture() const { return parser.isSet(screenshot); }
    // The value of --screenshot: where the picture, or the pictures, go.
    QString picturePath() const { return parser.value(screenshot); }
    // Writes `picture` to the --screenshot file as PNG and ends the event loop: with 0 when it
    // was written, 1 when not.
    void exitWithPicture(const QImage &picture);

    QApplication application;
    QCommandLineParser parser;
    const QCommandLineOption screenshot;
};

} // namespace vx
