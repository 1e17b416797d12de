// batchapply: the files workflow action on the command line. Hands files and folders to the
// Vermilox engine, starting it when it does not run, to be cleaned with a cleaner in place or
// into new files.

#include "clients/agent/vxagent.h"
#include "extras/automator/batchapply.h"
#include "extras/automator/commandlinetool.h"
#include "extras/automator/interruptcleanup.h"
#include "platform/core/largepages.h"
#include "platform/core/stringstable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace
{

const QString UseAddTextToNameKey = QStringLiteral("useAddTextToName");
const QString TextToAddKey = QStringLiteral("textToAdd");
const QString AddTextToNameOptionKey = QStringLiteral("addTextToNameOption");
const QString DestNamePrefixKey = QStringLiteral("destNamePrefix");
const QString DestNameSuffixKey = QStringLiteral("destNameSuffix");
const QString DestNameExtKey = QStringLiteral("destNameExt");
const QString UseDestinationFolderKey = QStringLiteral("useDestinationFolder");
const QString DestFolderKey = QStringLiteral("destFolder");
const QString ReadEncodingKey = QStringLiteral("readEncoding");
const QString WriteEncodingKey = QStringLiteral("writeEncoding");

// The engine runs elsewhere: every path it gets must be absolute.
std::optional<QVariantList> readablePaths(const QStringList &paths, QString *problem)
{
    QVariantList absolute;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            *problem = QStringLiteral("cannot read %1: no such file or folder").arg(path);
            return std::nullopt;
        }
        if (!info.isReadable()) {
            *problem = QStringLiteral("cannot read %1: permission denied").arg(path);
            return std::nullopt;
        }
        absolute.append(info.absoluteFilePath());
    }
    return absolute;
}

// "Automatic", or the listed encoding the name stands for.
std::optional<QString> encodingName(const QStringList &encodings, const QString &name)
{
    const QString automatic = vx::localized(QStringLiteral("Automatic"));
    if (name.compare(automatic, Qt::CaseInsensitive) == 0)
        return automatic;
    const QString listed = VXAgent::listedTextEncoding(encodings, name);
    if (!listed.isNull())
        return listed;
    for (const QString &entry : encodings)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return std::nullopt;
}

// A batch the engine did not finish: some files may be cleaned already, and cleaning them
// again would clean them twice, so the message says which, after `what` happened.
QString cutShort(const BatchProgress::Account &account, const QString &what)
{
    const qsizetype written = account.written.size();
    const qsizetype files = std::max(account.files.value_or(0), written);
    QString message = what;
    message += files == 1 ? QStringLiteral(": %1 of 1 file was written").arg(written)
                          : QStringLiteral(": %1 of %2 files were written").arg(written).arg(files);
    if (written == 0)
        return message + QStringLiteral("; no file was changed.");
    message += QStringLiteral(", each whole, and the others were left as they were. Cleaning a "
                              "written file again would clean it twice. Written:");
    for (const QString &path : account.written)
        message += QStringLiteral("\n  ") + path;
    return message;
}

QString cutShort(const BatchProgress::Account &account, const vx::Error &error, bool engineRuns)
{
    return cutShort(account,
        (engineRuns ? QStringLiteral("the Vermilox engine stopped answering during the batch (%1)")
                    : QStringLiteral("the Vermilox engine ended during the batch (%1)"))
            .arg(error.localizedDescription()));
}

// An interrupt (SIGINT, SIGTERM, SIGHUP) while the engine cleans: the engine is asked to stop
// the batch, which finishes the files being written and answers; the main thread then says
// what was written and ends with 128 + the signal. Outside the batch the signal ends the tool
// at once.
class BatchInterruption
{
public:
    BatchInterruption()
        : m_state(std::make_shared<State>())
    {
        m_action = VXInterruptCleanup::add([state = m_state] {
            std::unique_lock lock(state->mutex);
            if (!state->running)
                return; // not in the batch: the tool ends as the signal asks
            state->signal = VXInterruptCleanup::caughtSignal();
            const QStringList senders = state->senders;
            lock.unlock();
            // Told on a thread of its own, so that an engine that does not answer holds up
            // nothing here.
            std::thread([senders] {
                for (const QString &sender : senders)
                    VXWorkflowEngineClient::stopFilesOf(sender);
            }).detach();
            // The main thread reports and ends the program once the engine has answered; a
            // second signal ends it at once (the engine, told or left, stops all the same).
            VXInterruptCleanup::waitForAnotherSignal();
        });
    }

    // The connection the batch goes out on (VXWorkflowEngineClient::setSenderObserver).
    // A signal that came before this is told to the engine here, before the batch goes out.
    void sentFrom(const QString &sender)
    {
        bool interrupted = false;
        {
            const std::lock_guard lock(m_state->mutex);
            if (!m_state->senders.contains(sender))
                m_state->senders.append(sender);
            interrupted = m_state->signal != 0;
        }
        if (interrupted)
            VXWorkflowEngineClient::stopFilesOf(sender);
    }
    void begin()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->running = true;
    }
    // The batch is over: the signal that stopped it, or 0.
    int end()
    {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->running = false;
            if (m_state->signal)
                return m_state->signal;
        }
        VXInterruptCleanup::remove(m_action);
        return 0;
    }

private:
    struct State {
        std::mutex mutex;
        bool running = false;
        int signal = 0;
        QStringList senders;
    };
    std::shared_ptr<State> m_state;
    int m_action;
};

QString signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // An engine this tool starts then has large pages from its start; the tool maps and copies
    // files instead of holding their text in fresh memory, so it needs none itself.
    vx::askForLargePages();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("batchapply"));

    // From here on an interrupt ends the tool with 128 + the signal; during the batch it
    // stops the batch first.
    VXInterruptCleanup::install("batchapply");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Cleans files with a Vermilox cleaner, in place or into a destination folder.\n"
        "Folders are searched for text, RTF and RTFD files. The Vermilox engine is started when\n"
        "it does not run."));
    parser.addHelpOption();
    const QCommandLineOption cleanerOption(QStringLiteral("cleaner"),
        QStringLiteral("The cleaner, by name or token."), QStringLiteral("NAME-OR-TOKEN"));
    const QCommandLineOption extensionsOption(QStringLiteral("extensions"),
        QStringLiteral("Extensions, separated by spaces, of files given by path that are cleaned "
                       "as plain text whatever their type."),
        QStringLiteral("LIST"));
    const QCommandLineOption readEncodingOption(QStringLiteral("read-encoding"),
        QStringLiteral("The encoding plain-text files are read in (default: detected)."),
        QStringLiteral("NAME"));
    const QCommandLineOption writeEncodingOption(QStringLiteral("write-encoding"),
        QStringLiteral("The encoding plain-text results are written in (default: as read)."),
        QStringLiteral("NAME"));
    const QCommandLineOption addTextOption(QStringLiteral("add-text"),
        QStringLiteral("Name each result by adding this text to the file's name."),
        QStringLiteral("TEXT"));
    const QCommandLineOption addTextPlaceOption(QStringLiteral("add-text-option"),
        QStringLiteral("Where the added text goes: 0 before the name, 1 after the base name "
                       "(the default)."),
        QStringLiteral("N"));
    const QCommandLineOption prefixOption(QStringLiteral("prefix"),
        QStringLiteral("Put this before the base name of each result."), QStringLiteral("P"));
    const QCommandLineOption suffixOption(QStringLiteral("suffix"),
        QStringLiteral("Put this after the base name of each result."), QStringLiteral("S"));
    const QCommandLineOption extensionOption(QStringLiteral("extension"),
        QStringLiteral("Give each result this extension."), QStringLiteral("E"));
    const QCommandLineOption destinationOption(QStringLiteral("destination"),
        QStringLiteral("Write the results into this folder (a relative one is taken from each "
                       "file's own folder) and leave the files as they are. A result that "
                       "exists already is not replaced. Without it files are cleaned in place."),
        QStringLiteral("DIR"));
    const QCommandLineOption listOption(
        QStringLiteral("list"), QStringLiteral("Print the names of the cleaners."));
    const QCommandLineOption encodingsOption(
        QStringLiteral("encodings"), QStringLiteral("Print the names of the text encodings."));
    parser.addOptions({ cleanerOption, extensionsOption, readEncodingOption, writeEncodingOption,
        addTextOption, addTextPlaceOption, prefixOption, suffixOption, extensionOption,
        destinationOption, listOption, encodingsOption });
    parser.addPositionalArgument(QStringLiteral("paths"),
        QStringLiteral("Files and folders to clean."), QStringLiteral("PATH..."));

    const auto usage = [](const QString &message) {
        return VXCommandLine::fail(message, VXCommandLine::UsageStatus);
    };
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    const bool listing = parser.isSet(listOption) || parser.isSet(encodingsOption);
    const bool naming
        = parser.isSet(prefixOption) || parser.isSet(suffixOption) || parser.isSet(extensionOption);
    if (!listing) {
        if (!parser.isSet(cleanerOption))
            return usage(
                QStringLiteral("no cleaner given (--cleaner NAME-OR-TOKEN; --list shows them)"));
        if (parser.positionalArguments().isEmpty())
            return usage(QStringLiteral("no files or folders given"));
        if (parser.isSet(addTextOption) && naming)
            return usage(QStringLiteral(
                "--add-text cannot be combined with --prefix, --suffix or --extension"));
        if (parser.isSet(addTextPlaceOption) && !parser.isSet(addTextOption))
            return usage(QStringLiteral("--add-text-option needs --add-text"));
        // Without --destination the tool cleans the files in place, as documented: the name
        // options belong with a destination folder.
        if ((parser.isSet(addTextOption) || naming) && !parser.isSet(destinationOption))
            return usage(QStringLiteral("--add-text, --prefix, --suffix and --extension need "
                                        "--destination; without it files are cleaned in place"));
        if (parser.isSet(destinationOption) && parser.value(destinationOption).isEmpty())
            return usage(QStringLiteral("--destination needs a folder"));
    }
    qint64 addTextPlace = 1;
    if (parser.isSet(addTextPlaceOption)) {
        const QString value = parser.value(addTextPlaceOption);
        if (value != QLatin1String("0") && value != QLatin1String("1"))
            return usage(
                QStringLiteral("--add-text-option must be 0 or 1, not \u201c%1\u201d").arg(value));
        addTextPlace = value.toLongLong();
    }

    QString problem;
    std::optional<QVariantList> paths;
    if (!listing) {
        paths = readablePaths(parser.positionalArguments(), &problem);
        if (!paths)
            return VXCommandLine::fail(problem);
    }

    VXWorkflowEngineClient engine;
    engine.useDirectConnection(); // this tool does nothing else on the bus
    if (!VXCommandLine::startEngine(engine, &problem))
        return VXCommandLine::fail(problem);
    // Made after the start, so its lists are the ones the engine has published.
    batchapply action;
    action.engineClient() = engine; // it knows the engine found
    const std::shared_ptr<Vermilox7NameTokenTransformer> lists = VXBundleAction::initialize();

    if (listing) {
        QStringList lines;
        if (parser.isSet(listOption))
            lines += VXCommandLine::cleanerNames(action.clArray());
        if (parser.isSet(encodingsOption))
            lines += lists->textEncodingList();
        return VXCommandLine::printLines(lines) ? 0 : VXCommandLine::FailureStatus;
    }

    QVariantMap &parameters = action.parameters();
    const QString cleaner = parser.value(cleanerOption);
    const std::optional<QString> token = VXCommandLine::cleanerToken(engine, *lists, cleaner);
    if (!token)
        return VXCommandLine::fail(
            QStringLiteral("unknown cleaner \u201c%1\u201d (--list shows the cleaners)")
                .arg(cleaner));
    parameters.insert(VXBundleAction::CleanerNameKey, *token);
    if (parser.isSet(extensionsOption))
        parameters.insert(VXBundleAction::ExtensionListStringKey, parser.value(extensionsOption));

    const std::pair<const QCommandLineOption *, QString> encodings[] = {
        { &readEncodingOption, ReadEncodingKey },
        { &writeEncodingOption, WriteEncodingKey },
    };
    for (const auto &[option, key] : encodings) {
        if (!parser.isSet(*option))
            continue;
        const std::optional<QString> name
            = encodingName(lists->textEncodingList(), parser.value(*option));
        if (!name)
            return VXCommandLine::fail(
                QStringLiteral("unknown text encoding \u201c%1\u201d (--encodings lists them)")
                    .arg(parser.value(*option)));
        parameters.insert(key, *name);
    }

    parameters.insert(UseAddTextToNameKey, parser.isSet(addTextOption));
    if (parser.isSet(addTextOption)) {
        parameters.insert(TextToAddKey, parser.value(addTextOption));
        parameters.insert(AddTextToNameOptionKey, addTextPlace);
    }
    const std::pair<const QCommandLineOption *, QString> names[] = {
        { &prefixOption, DestNamePrefixKey },
        { &suffixOption, DestNameSuffixKey },
        { &extensionOption, DestNameExtKey },
    };
    for (const auto &[option, key] : names)
        if (parser.isSet(*option))
            parameters.insert(key, parser.value(*option));
    parameters.insert(UseDestinationFolderKey, parser.isSet(destinationOption));
    if (parser.isSet(destinationOption))
        parameters.insert(DestFolderKey, parser.value(destinationOption));

    vx::Error error;
    BatchInterruption interruption;
    action.engineClient().setSenderObserver(
        [&interruption](const QString &sender) { interruption.sentFrom(sender); });
    interruption.begin();
    action.runWithInput(*paths, &error);
    if (const int signal = interruption.end()) {
        const QString what
            = QStringLiteral("interrupted by %1: the batch was stopped").arg(signalName(signal));
        VXCommandLine::fail(error && error.code == VXBundleAction::BatchCutShortError
                ? cutShort(action.account(), error, action.engineClient().isVermiloxEngineRunning())
                : cutShort(action.account(), what));
        return 128 + signal;
    }
    if (action.stopped())
        return VXCommandLine::fail(
            cutShort(action.account(), QStringLiteral("the batch was stopped before its end")));
    if (error && error.code == VXBundleAction::BatchCutShortError)
        return VXCommandLine::fail(
            cutShort(action.account(), error, action.engineClient().isVermiloxEngineRunning()));
    if (error && error.code == VXBundleAction::CleaningFailedError) {
        return VXCommandLine::fail(
            QStringLiteral("some files were not cleaned:\n%1").arg(error.localizedDescription()));
    }
    if (error)
        return VXCommandLine::fail(
            QStringLiteral("the files were not cleaned: %1").arg(error.localizedDescription()));
    return VXCommandLine::printLines(action.logLines()) ? 0 : VXCommandLine::FailureStatus;
}
