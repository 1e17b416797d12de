#pragma once
// The engine started once in the test program, as the application starts it, and helpers for
// real files in a temporary folder.

#include "platform/core/attributedstring.h"
#include "platform/core/attributes.h"
#include "platform/core/userdefaults.h"
#include "src/engine/core/vxengine.h"
#include "tests/support/files.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

#include <zlib.h>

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
inline QByteArray zipOf(const QList<std::pair<QString, QByteArray>> &members)
{
    auto u16 = [](QByteArray &out, quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        out.append(bytes, 2);
    };
    auto u32 = [](QByteArray &out, quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        out.append(bytes, 4);
    };
    QByteArray data;
    QByteArray directory;
    for (const auto &[name, contents] : members) {
        const QByteArray fileName = name.toUtf8();
        const quint32 crc = crc32(
            0, reinterpret_cast<const Bytef *>(contents.constData()), uInt(contents.size()));
        const auto offset = quint32(data.size());
        u32(data, 0x04034b50);
        u16(data, 20), u16(data, 0), u16(data, 0), u16(data, 0), u16(data, 0);
        u32(data, crc), u32(data, quint32(contents.size())), u32(data, quint32(contents.size()));
        u16(data, quint16(fileName.size())), u16(data, 0);
        data.append(fileName).append(contents);
        u32(directory, 0x02014b50);
        u16(directory, 20), u16(directory, 20), u16(directory, 0), u16(directory, 0);
        u16(directory, 0), u16(directory, 0);
        u32(directory, crc), u32(directory, quint32(contents.size())),
            u32(directory, quint32(contents.size()));
        u16(directory, quint16(fileName.size())), u16(directory, 0), u16(directory, 0);
        u16(directory, 0), u16(directory, 0), u32(directory, 0), u32(directory, offset);
        directory.append(fileName);
    }
    const auto directoryOffset = quint32(data.size());
    data.append(directory);
    u32(data, 0x06054b50);
    u16(data, 0), u16(data, 0), u16(data, quint16(members.size())),
        u16(data, quint16(members.size()));
    u32(data, quint32(directory.size())), u32(data, directoryOffset), u16(data, 0);
    return data;
}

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
