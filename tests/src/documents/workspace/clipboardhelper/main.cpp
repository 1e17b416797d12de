// Another program on the X clipboard, for tests:
//   vxclipboardhelper --serve MIME FILE [MIME FILE...]
//       owns the clipboard with the files' bytes under those MIME types, prints "ready", and
//       ends when another program takes the clipboard (or after 30 seconds);
//   vxclipboardhelper --read MIME
//       prints the clipboard's bytes of that type (nothing when it has none).

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--read")) {
        const QMimeData *mime = clipboard->mimeData();
        const QByteArray data = mime ? mime->data(arguments[1]) : QByteArray();
        std::fwrite(data.constData(), 1, size_t(data.size()), stdout);
        return 0;
    }
    if (arguments.size() < 3 || arguments[0] != QLatin1String("--serve")
        || arguments.size() % 2 != 1) {
        std::fprintf(stderr, "usage: vxclipboardhelper --serve MIME FILE... | --read MIME\n");
        return 2;
    }
    auto *mime = new QMimeData;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        QFile file(arguments[i + 1]);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(
                stderr, "%s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
            return 1;
        }
        mime->setData(arguments[i], file.readAll());
    }
    clipboard->setMimeData(mime);
    // The desktop may announce the new owner before this program has let go of its data (or
    // not at all), so the ownership is looked at until it has gone.
    auto *watch = new QTimer(&app);
    watch->setInterval(50);
    QObject::connect(watch, &QTimer::timeout, &app, [clipboard] {
        if (!clipboard->ownsClipboard())
            QCoreApplication::exit(0);
    });
    watch->start();
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(3); });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
