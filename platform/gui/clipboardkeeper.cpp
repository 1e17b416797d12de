/*
 * Passes the clipboard's data to a separate program when this one ends. keepAfterExit copies every
 * form offered, encodes them, writes them to the keeper's standard input and reads the result from
 * its exit code and output. encode and decode mirror each other: a marker, a count, then pairs of
 * type and data.
 */
#include "platform/gui/clipboardkeeper.h"

#include "platform/core/log.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

namespace vx
{

namespace
{

    const QByteArray Magic = QByteArrayLiteral("VXCLIPBOARD1\n");
    const QString KeeperName = QStringLiteral("vxclipboardkeeper");
    // How long the ending program waits for the keeper to own the clipboard.
    constexpr int HandOverMs = 5000;

    // The keeper beside this program (or in the suite's folder of programs), else on the path.
    QString keeperProgram()
    {
        QStringList folders;
        if (const QString binDir = qEnvironmentVariable("VERMILOX_BIN_DIR"); !binDir.isEmpty())
            folders.append(binDir);
        folders.append(QCoreApplication::applicationDirPath());
        // A search in given folders does not look on the path, hence the second search.
        const QString beside = QStandardPaths::findExecutable(KeeperName, folders);
        return beside.isEmpty() ? QStandardPaths::findExecutable(KeeperName) : beside;
    }

} // namespace

QByteArray ClipboardKeeper::encode(const Forms &forms)
{
    QByteArray bytes = Magic;
    // Append keeps the marker already in the array; a plain write would start over it.
    QDataStream out(&bytes, QIODevice::Append);
    out.setVersion(QDataStream::Qt_6_0);
    out << quint32(forms.size());
    for (const auto &[type, data] : forms)
        out << type << data;
    return bytes;
}

std::optional<ClipboardKeeper::Forms> ClipboardKeeper::decode(const QByteArray &bytes)
{
    if (!bytes.startsWith(Magic))
        return std::nullopt;
    QDataStream in(bytes.mid(Magic.size()));
    in.setVersion(QDataStream::Qt_6_0);
    quint32 count = 0;
    in >> count;
    Forms forms;
    // The count is not relied on: if it says 1000 and two pairs follow, the third read fails and
    // ends the loop.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString type;
        QByteArray data;
        in >> type >> data;
        if (in.status() == QDataStream::Ok)
            forms.append({ type, data });
    }
    // Short or surplus data refuses the whole list, so no partial clipboard comes out.
    if (in.status() != QDataStream::Ok || !in.atEnd() || quint32(forms.size()) != count)
        return std::nullopt;
    return forms;
}

ClipboardKeeper::Forms ClipboardKeeper::formsOf(const QMimeData *mime)
{
    Forms forms;
    if (!mime)
        return forms;
    for (const QString &type : mime->formats())
        forms.append({ type, mime->data(type) });
    return forms;
}

ClipboardKeeper::Outcome ClipboardKeeper::keepAfterExit(qint64 *keeperPid)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        || QGuiApplication::platformName() != QLatin1String("xcb"))
        return Outcome::NothingToKeep;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Data owned by another program does not depend on this one running.
    if (!clipboard->ownsClipboard())
        return Outcome::NothingToKeep;
    const Forms forms = formsOf(clipboard->mimeData());
    if (forms.isEmpty())
        return Outcome::NothingToKeep;
    const QString program = keeperProgram();
    if (program.isEmpty()) {
        log("The clipboard cannot be kept after quitting: %@ is not installed", KeeperName);
        return Outcome::Failed;
    }
    QProcess keeper;
    // Only the error output is passed through; standard output stays readable here for the process
    // id.
    keeper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    keeper.start(program, {});
    if (!keeper.waitForStarted(HandOverMs)) {
        log("The clipboard cannot be kept after quitting: %@", keeper.errorString());
        return Outcome::Failed;
    }
    keeper.write(encode(forms));
    // Tells the keeper that its input is complete, once the pending bytes are written.
    keeper.closeWriteChannel();
    // The program started must itself end for the hand-over to count. Starting and finishing each
    // have their own limit, so the two waits can take 10 seconds together.
    if (!keeper.waitForFinished(HandOverMs)) {
        log("The clipboard keeper did not take the clipboard in time");
        keeper.kill();
        // Lets the killed process end before the QProcess object is destroyed.
        keeper.waitForFinished();
        return Outcome::Failed;
    }
    // Tested before the general failure below, which would otherwise catch this nonzero code as
    // well.
    if (keeper.exitStatus() == QProcess::NormalExit && keeper.exitCode() == ExitManagerRuns)
        return Outcome::ManagerTakesIt;
    if (keeper.exitStatus() != QProcess::NormalExit || keeper.exitCode() != 0) {
        log("The clipboard keeper failed (status %@)", keeper.exitCode());
        return Outcome::Failed;
    }
    // Output that is not a number gives 0 as the process id, and the outcome is still Kept.
    if (keeperPid)
        *keeperPid = keeper.readAllStandardOutput().trimmed().toLongLong();
    return Outcome::Kept;
}

} // namespace vx
