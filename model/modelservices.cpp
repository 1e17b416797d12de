/*
 * Keeps the model's two injected callbacks, a token name lookup and a beep, and works out the
 * user's full name. Each callback lives in a function-local static that its setter replaces, so
 * setting an empty function brings back the fallback. The name comes from the password database,
 * or from USER when no entry is found.
 */
#include "model/modelservices.h"

#include <QByteArray>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace VXModelServices
{

namespace
{

    NameForToken &nameLookup()
    {
        static NameForToken lookup;
        return lookup;
    }

    Beep &beepHandler()
    {
        static Beep handler;
        return handler;
    }

} // namespace

void setNameForToken(NameForToken lookup)
{
    nameLookup() = std::move(lookup);
}

QString nameForToken(const QString &token)
{
    const NameForToken &lookup = nameLookup();
    return lookup ? lookup(token) : token;
}

void setBeep(Beep beep)
{
    beepHandler() = std::move(beep);
}

void beep()
{
    if (const Beep &handler = beepHandler())
        handler();
}

QString fullNameFromAccount(const QString &realNameField, const QString &login)
{
    // The real-name field may carry office and phone after commas.
    const QString realName = realNameField.section(QLatin1Char(','), 0, 0).trimmed();
    return realName.isEmpty() ? login : realName;
}

QString userFullName()
{
    // sysconf() gives -1 when the system states no limit, hence the fixed size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry {};
    passwd *found = nullptr;
    // A missing account also returns 0, so found is tested too. The entry's strings lie in buffer,
    // which must outlive their conversion.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return fullNameFromAccount(QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : ""),
            QString::fromLocal8Bit(found->pw_name ? found->pw_name : ""));
    return QString::fromLocal8Bit(qgetenv("USER"));
}

} // namespace VXModelServices
