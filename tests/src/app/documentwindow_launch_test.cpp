#include "agentprocess.h"
#include "tests/support/files.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

using apptest::AgentOptions;
using apptest::AgentProcess;

// The real program opens a file given on its command line in a document window titled with the
// file's name, with the application's menus and the documents' menus in one bar.
TEST(DocumentWindowLaunch, AFileOnTheCommandLineOpensInItsWindow)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("letter.txt"));
    ASSERT_NO_FATAL_FAILURE(vxtest::writeFile(path, "dear reader,\nhello.\n"));
    const QString picture = folder.filePath(QStringLiteral("window.png"));

    AgentProcess app(AgentOptions::withArguments({}));
    QProcess process;
    app.configure(process, { path, QStringLiteral("--screenshot=") + picture });
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment environment = process.processEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(
        QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QStringLiteral("letter.txt"));
    const QImage window(picture);
    EXPECT_FALSE(window.isNull());
}

} // namespace
