// vxhotkeyshelper IDENTIFIER watch      prints "ready", then "read CODE FLAGS" for the "hotkey"
//                                       combination each time another process changes the file
// vxhotkeyshelper IDENTIFIER set CODE FLAGS
//                                       stores the combination under "hotkey" and exits once its
//                                       announcement is out
// Either ends when standard input closes or after ten seconds.

#include "clients/hotkeys/hotkeysettings.h"
#include "platform/core/bundle.h"
#include "platform/core/notificationcenter.h"
#include "platform/dbus/distributednotificationcenter.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    vx::Bundle::main().setIdentifier(args[1]);
    HotKeySettings &settings = HotKeySettings::shared();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);

    if (args[2] == QLatin1String("watch")) {
        vx::NotificationCenter::local().addObserver(
            QString::fromLatin1(HotKeySettings::ReadNotification), nullptr,
            [&](const vx::Notification &) {
                const VXKeyCombo combo = settings.keyComboForIdentifier(QStringLiteral("hotkey"));
                std::printf("read %lld %llu\n", static_cast<long long>(combo.code),
                    static_cast<unsigned long long>(combo.flags));
                std::fflush(stdout);
            });
        std::printf("ready\n");
        std::fflush(stdout);
    } else if (args[2] == QLatin1String("set") && args.size() >= 5) {
        // Our own announcement coming back means it has left.
        vx::DistributedNotificationCenter::shared().observe(
            QString::fromLatin1(HotKeySettings::ChangedNotification), args[1],
            [&](const vx::DistributedNotification &) { app.quit(); });
        settings.setObject(VXKeyComboDictionary(args[4].toULongLong(), args[3].toLongLong()),
            QStringLiteral("hotkey"));
    } else {
        return 2;
    }
    return app.exec();
}
