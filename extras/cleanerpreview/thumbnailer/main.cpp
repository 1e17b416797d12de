// vermilox-thumbnailer -s SIZE INPUT OUTPUT.png: writes the thumbnail of a cleaner document
// (one image for each generation of cleaner) as a PNG whose longer side is at most SIZE.
// Called by the file managers through the desktop's thumbnailer entry.

#include "extras/cleanerpreview/cleanerpreview.h"
#include "platform/core/atomicfile.h"
#include "platform/core/contenttypes.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImageWriter>

#include <cstdio>

int main(int argc, char **argv)
{
    // Drawing needs no display: the image is only decoded, scaled and encoded.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vermilox-thumbnailer"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the thumbnail of a cleaner document."));
    const QCommandLineOption sizeOption(QStringLiteral("s"),
        QStringLiteral("The longest side of the thumbnail in pixels."), QStringLiteral("size"),
        QString::number(CleanerPreview::ThumbnailSize));
    parser.addOption(sizeOption);
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("input"), QStringLiteral("The cleaner document."));
    parser.addPositionalArgument(
        QStringLiteral("output"), QStringLiteral("The PNG file to write."));
    parser.process(application);

    bool sizeOk = false;
    const int size = parser.value(sizeOption).toInt(&sizeOk);
    const QStringList files = parser.positionalArguments();
    if (!sizeOk || size < 1 || files.size() != 2) {
        std::fputs("usage: vermilox-thumbnailer -s SIZE INPUT OUTPUT.png\n", stderr);
        return 2;
    }
    const QString name = CleanerPreview::thumbnailNameForFile(
        files.at(0), vx::ContentTypes::typeForFile(files.at(0)));
    const QImage image = CleanerPreview::thumbnailImage(name, size);
    if (image.isNull()) {
        std::fprintf(stderr, "vermilox-thumbnailer: the image %s is missing\n", qPrintable(name));
        return 1;
    }
    QByteArray png;
    QBuffer buffer(&png);
    QImageWriter writer(&buffer, "PNG");
    if (!buffer.open(QIODevice::WriteOnly) || !writer.write(image)
        || !vx::writeFileAtomically(files.at(1), png)) {
        std::fprintf(stderr, "vermilox-thumbnailer: cannot write %s\n", qPrintable(files.at(1)));
        return 1;
    }
    return 0;
}
