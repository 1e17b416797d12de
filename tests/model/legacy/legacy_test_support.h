#pragma once
// Fixture files of the older generations and a place to put them where the importer looks.

#include "common/foundation/supportfolder.h"
#include "model/legacy/v5upgrader.h"
#include "tests/support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace legacytest
{

inline QString fixture(const QString &name)
{
    return qEnvironmentVariable("VERMILOX_TEST_FIXTURES") + QStringLiteral("/legacy/") + name;
}

inline QString supportFolder()
{
    return DirectoryLocations::applicationSupportDirectory();
}

// Copies a fixture to a path relative to the Application Support folder; its full path.
inline QString placeFixture(const QString &name, const QString &relativePath)
{
    const QString target = supportFolder() + u'/' + relativePath;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(fixture(name), target)) << target.toStdString();
    return target;
}

// A path inside the version-5 "Custom Cleaners" folder.
inline QString customCleanersPath(const QString &relativePath)
{
    return V5Upgrader::CustomCleanersSubpath + u'/' + relativePath;
}

using vxtest::writeFile;

} // namespace legacytest
