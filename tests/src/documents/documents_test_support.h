#pragma once
// The engine started once in the test program, as the application starts it, and helpers for
// real files in a temporary folder.

#include "platform/core/attributedstring.h"
#include "platform/core/attributes.h"
#include "platform/core/userdefaults.h"
#include "src/engine/core/vxengine.h"
#include "tests/src/documents/zipdata.h"
#include "tests/support/files.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>

namespace documents_test
{

class EngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { VXEngine::sharedInstance().startupEngine(); }
};

using vxtest::writeFile;

using vxtest::readFile;

// Runs the event loop until the condition holds (true) or the time is up (false).
inline bool waitFor(const std::function<bool()> &condition, int milliseconds = 20'000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A zip archive of stored members, as small Office files are written.
using ziptest::zipOf;

inline QString fixture(const QString &name)
{
    return QDir(qEnvironmentVariable("VERMILOX_TEST_FIXTURES"))
        .filePath(QStringLiteral("documents/") + name);
}

// Sets a standard setting for as long as it lives.
class ScopedSetting
{
public:
    ScopedSetting(const QString &key, const QVariant &value)
        : m_key(key)
        , m_saved(vx::UserDefaults::standard().persistentDomain().value(key))
    {
        vx::UserDefaults::standard().setObject(value, key);
    }
    ~ScopedSetting() { vx::UserDefaults::standard().setObject(m_saved, m_key); }

private:
    QString m_key;
    QVariant m_saved;
};

inline vx::Attributes fontAttributes(const QString &family, double size, bool bold = false)
{
    vx::Font font;
    font.family = family;
    font.pointSize = size;
    font.bold = bold;
    return { { QString::fromLatin1(vx::FontAttributeName), QVariant::fromValue(font) } };
}

inline vx::Font fontAt(const vx::AttributedString &text, qsizetype index)
{
    return text.attributeAt(QString::fromLatin1(vx::FontAttributeName), index).value<vx::Font>();
}

} // namespace documents_test
