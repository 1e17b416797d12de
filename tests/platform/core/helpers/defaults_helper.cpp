// vx_defaults_helper <domain> <command>...
//   set <key> <text>       sets a string
//   remove <key>           removes a key
//   sync                   synchronizes (exit status 2 when that fails)
//   get <key>              prints the string value of a key and a line feed
//   burst <prefix> <n>     n times: sets "<prefix><i>" to i and synchronizes
#include "platform/core/userdefaults.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 64;
    vx::UserDefaults defaults(args.at(1));
    QTextStream out(stdout);
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString &command = args.at(i);
        auto next = [&]() { return ++i < args.size() ? args.at(i) : QString(); };
        if (command == u"set") {
            const QString key = next();
            defaults.setObject(next(), key);
        } else if (command == u"remove") {
            defaults.removeObject(next());
        } else if (command == u"sync") {
            if (!defaults.synchronize())
                return 2;
        } else if (command == u"get") {
            out << defaults.stringForKey(next()) << '\n';
            out.flush();
        } else if (command == u"burst") {
            const QString prefix = next();
            const int count = next().toInt();
            for (int n = 0; n < count; ++n) {
                defaults.setInteger(n, prefix + QString::number(n));
                if (!defaults.synchronize())
                    return 2;
            }
        } else {
            return 64;
        }
    }
    return 0;
}
