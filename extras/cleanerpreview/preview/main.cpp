// vermilox-preview FILE: prints the preview of a cleaner document to standard output: the
// cleaner as readable text, the PDF stored in the document, or its property-list source.
// A file that cannot be read prints a sentence saying so and exits with status 1.

#include "extras/cleanerpreview/cleanerpreview.h"
#include "platform/core/contenttypes.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vermilox-preview"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2 || arguments.at(1).startsWith(QLatin1Char('-'))) {
        std::fputs("usage: vermilox-preview FILE\n", stderr);
        return 2;
    }
    const QString path = arguments.at(1);
    const CleanerPreview::Preview preview
        = CleanerPreview::previewForFile(path, vx::ContentTypes::typeForFile(path));
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(preview.data) != preview.data.size()
        || !out.flush())
        return 1;
    return preview.kind == CleanerPreview::Preview::Kind::Unreadable ? 1 : 0;
}
