#pragma once
// Environment variables set for one scope and put back as they were afterwards, for the tests
// of code that finds its folders through the environment.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace vxtest
{

// Sets one variable while it lives; afterwards the variable has its old value again, or is
// unset if it was not set before.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name)
        , m_saved(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_wasSet)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    QByteArray m_saved;
    bool m_wasSet;
};

// XDG_DATA_HOME points into a fresh folder while the object lives, so the Application Support
// folder ("<data>/Vermilox") is the test's own.
class ScopedDataHome
{
public:
    QString path() const { return m_home.path(); }
    QString supportFolder() const { return m_home.path() + QStringLiteral("/Vermilox"); }
    QString packagePath() const
    {
        return supportFolder() + QStringLiteral("/vermilox7.vermiloxdata");
    }

private:
    QTemporaryDir m_home;
    ScopedEnvironment m_variable { "XDG_DATA_HOME", QFile::encodeName(m_home.path()) };
};

} // namespace vxtest
