#pragma once

// Small helpers the SDK tests share: files, gunzip, and waiting for a completion.

#include "platform/core/error.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>

using vxtest::readFile;

// Creates the file and its folders.
inline void writeFile(const QString &path, const QByteArray &data = "x")
{
    vxtest::writeFile(path, data);
}

// What the system's gunzip makes of the data.
inline QByteArray gunzip(const QByteArray &data)
{
    QProcess process;
    process.start(QStringLiteral("gunzip"), { QStringLiteral("-c") });
    if (!process.waitForStarted())
        return "gunzip did not start";
    process.write(data);
    process.closeWriteChannel();
    process.waitForFinished();
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray("gunzip failed");
}

// Runs one call that ends with an error completion and waits for it.
// Seconds on a quiet machine; the wait allows a busy one many times that.
template <typename Call> vx::Error await(Call call)
{
    QSemaphore done;
    vx::Error result(QStringLiteral("not called"), 0);
    call([&](const vx::Error &error) {
        result = error;
        done.release();
    });
    EXPECT_TRUE(done.tryAcquire(1, 60000));
    return result;
}
