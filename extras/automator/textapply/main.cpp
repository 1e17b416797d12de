// textapply: the text workflow action on the command line. Cleans text with a cleaner of the
// Vermilox engine, starting the engine when it does not run, and writes the cleaned text to
// standard output.

#include "extras/automator/commandlinetool.h"
#include "extras/automator/interruptcleanup.h"
#include "extras/automator/textapply.h"
#include "extras/automator/vermilox7nametokentransformer.h"
#include "platform/core/largepages.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "platform/core/utf8.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

namespace
{

struct Input {
    QString source; // how messages name it
    // A regular file, mapped rather than read when its bytes are needed here at all.
    std::unique_ptr<VXCommandLine::MappedFile> mapping;

    QByteArray bytes() const { return mapping ? mapping->bytes() : readBytes; }

    QByteArray readBytes; // anything else, read whole
};

// A regular file is opened to be mapped (when it may be: plain text, which is only checked and
// handed on), anything else read whole.
std::optional<Input> readInput(const QString &path, bool mayMap, QString *problem)
{
    QFile file;
    Input input;
    if (path.isEmpty()) {
        input.source = QStringLiteral("standard input");
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            *problem = QStringLiteral("cannot read standard input: %1").arg(file.errorString());
            return std::nullopt;
        }
    } else {
        input.source = path;
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *problem = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return std::nullopt;
        }
    }
    // A regular file on standard input (`textapply < file`) is mapped like a named one, unless
    // something has read it partway: it is read on from where it stands then. Either is left
    // at its end, as reading it would leave it.
    const int fd = file.handle();
    if (mayMap && ::lseek(fd, 0, SEEK_CUR) == 0
        && (input.mapping = VXCommandLine::MappedFile::open(fd))) {
        ::lseek(fd, 0, SEEK_END);
        return input;
    }
    input.readBytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *problem = QStringLiteral("cannot read %1: %2").arg(input.source, file.errorString());
        return std::nullopt;
    }
    return input;
}

// Plain text must be UTF-8: anything else would come back with its bytes replaced. The bytes
// are only checked, as they travel to the engine as they are.
bool isPlainText(const Input &input, QString *problem)
{
    const std::optional<bool> utf8
        = input.mapping ? input.mapping->isMappedUtf8() : vx::isUtf8(input.readBytes);
    if (utf8.value_or(false))
        return true;
    *problem = utf8
        ? QStringLiteral("%1 is not UTF-8 text").arg(input.source)
        : QStringLiteral("cannot read %1: it was shortened while it was read").arg(input.source);
    return false;
}

std::optional<vx::RichTextDocument> richText(const Input &input, QString *problem)
{
    vx::Error error;
    std::optional<vx::RichTextDocument> document = vx::RtfReader().read(input.bytes(), &error);
    if (!document)
        *problem = QStringLiteral("%1 cannot be read as RTF: %2")
                       .arg(input.source, error.localizedDescription());
    return document;
}

// Whether the run reads and writes styled text.
bool asksForRichText(int argc, char **argv)
{
    for (int i = 1; i < argc && qstrcmp(argv[i], "--") != 0; ++i) {
        if (qstrcmp(argv[i], "--rich") == 0)
            return true;
    }
    return false;
}

int finish(textapply::FileOutput output, const vx::Error &error)
{
    switch (output) {
    case textapply::FileOutput::Written:
        return 0;
    case textapply::FileOutput::NotCleaned:
        return VXCommandLine::fail(
            QStringLiteral("the text was not cleaned: %1").arg(error.localizedDescription()));
    case textapply::FileOutput::NotWritten:
    case textapply::FileOutput::CleanerUnknown: // not cleaned but answered before
    case textapply::FileOutput::NotUtf8:
        break;
    }
    return VXCommandLine::fail(
        QStringLiteral("the cleaned text cannot be written: %1").arg(error.localizedDescription()));
}

// Hands a regular file to the engine with the cleaner as given (cleanTextFileIntoFile): the
// exit status when that ended the run; nothing when the engine must be asked another way, with
// *unknown set when it answered that it knows no such token.
std::optional<int> cleanFileByEngine(textapply &action, const Input &input, const QString &cleaner,
    bool onlyToARunningEngine, bool *unknown)
{
    std::fflush(stdout);
    vx::Error error;
    const std::optional<textapply::FileOutput> output = action.cleanTextFileIntoFile(
        *input.mapping, cleaner, STDOUT_FILENO, &error, onlyToARunningEngine);
    *unknown = output == textapply::FileOutput::CleanerUnknown;
    if (!output || *unknown)
        return std::nullopt;
    if (output == textapply::FileOutput::NotUtf8)
        return VXCommandLine::fail(QStringLiteral("%1 is not UTF-8 text").arg(input.source));
    return finish(*output, error);
}

} // namespace

int main(int argc, char **argv)
{
    // Nothing could be written: said before anything is read or asked of the engine.
    if (const char *problem = VXCommandLine::standardOutputProblem()) {
        std::fprintf(stderr, "textapply: the output cannot be written: %s\n", problem);
        return VXCommandLine::FailureStatus;
    }
    // An engine this tool starts then has large pages from its start. Plain text needs none
    // here: the tool maps and copies files instead of holding their text in fresh memory. Styled
    // text is read, written and read again here, in fresh memory each time, where small pages
    // cost more in faults than the reading; such a run starts again with large pages.
    if (asksForRichText(argc, argv))
        vx::restartWithLargePages(argv);
    vx::askForLargePages();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("textapply"));
    // From here on an interrupt releases the pasteboard a run has handed the engine.
    VXInterruptCleanup::install("textapply");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Cleans text with a Vermilox cleaner and writes the result to standard output.\n"
        "The Vermilox engine is started when it does not run."));
    parser.addHelpOption();
    const QCommandLineOption cleanerOption(QStringLiteral("cleaner"),
        QStringLiteral("The cleaner, by name or token."), QStringLiteral("NAME-OR-TOKEN"));
    const QCommandLineOption richOption(
        QStringLiteral("rich"), QStringLiteral("Read and write RTF instead of UTF-8 text."));
    const QCommandLineOption listOption(
        QStringLiteral("list"), QStringLiteral("Print the names of the cleaners."));
    const QCommandLineOption encodingsOption(
        QStringLiteral("encodings"), QStringLiteral("Print the names of the text encodings."));
    parser.addOptions({ cleanerOption, richOption, listOption, encodingsOption });
    parser.addPositionalArgument(QStringLiteral("file"),
        QStringLiteral("The text to clean; standard input when none is given."),
        QStringLiteral("[FILE]"));

    if (!parser.parse(QCoreApplication::arguments()))
        return VXCommandLine::fail(parser.errorText(), VXCommandLine::UsageStatus);
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    const bool listing = parser.isSet(listOption) || parser.isSet(encodingsOption);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return VXCommandLine::fail(
            QStringLiteral("only one file can be cleaned at a time"), VXCommandLine::UsageStatus);
    if (!listing && !parser.isSet(cleanerOption))
        return VXCommandLine::fail(
            QStringLiteral("no cleaner given (--cleaner NAME-OR-TOKEN; --list shows them)"),
            VXCommandLine::UsageStatus);

    // The input is read before the engine is asked for anything, so bad input costs nothing.
    QString problem;
    std::optional<Input> input;
    if (!listing) {
        input = readInput(files.value(0), !parser.isSet(richOption), &problem);
        if (!input)
            return VXCommandLine::fail(problem);
    }

    VXWorkflowEngineClient engine;
    engine.useDirectConnection(); // this tool does nothing else on the bus
    const bool plain = !parser.isSet(richOption);
    const QString cleaner = parser.value(cleanerOption);
    // A regular file goes to the engine open, unread here, with the cleaner as given: an engine
    // that runs and knows it as a token checks and cleans the text at once, in one question.
    // Else it is asked again once it is found or started (an engine that does not know the
    // token answers at once, and is asked again with the token of a display name).
    bool unknown = false; // the engine knows no such token
    if (!listing && plain && input->mapping) {
        textapply early;
        early.engineClient() = engine;
        if (const std::optional<int> status
            = cleanFileByEngine(early, *input, cleaner, true, &unknown))
            return *status;
    }
    if (!VXCommandLine::startEngine(engine, &problem))
        return VXCommandLine::fail(problem);
    // Made after the start, so its lists are the ones the engine has published.
    textapply action;
    action.engineClient() = engine; // it knows the engine found

    if (listing) {
        QStringList lines;
        if (parser.isSet(listOption))
            lines += VXCommandLine::cleanerNames(action.clArray());
        if (parser.isSet(encodingsOption))
            lines += VXBundleAction::initialize()->textEncodingList();
        return VXCommandLine::printLines(lines) ? 0 : VXCommandLine::FailureStatus;
    }

    if (plain && input->mapping && !unknown) {
        if (const std::optional<int> status
            = cleanFileByEngine(action, *input, cleaner, false, &unknown))
            return *status;
    }
    // Else a token of the engine, or a display name in the published lists.
    const std::shared_ptr<Vermilox7NameTokenTransformer> lists = VXBundleAction::initialize();
    const std::optional<QString> token = unknown
        ? VXCommandLine::cleanerToken(*lists, cleaner)
        : VXCommandLine::cleanerToken(engine, *lists, cleaner);
    if (!token)
        return VXCommandLine::fail(
            QStringLiteral("unknown cleaner \u201c%1\u201d (--list shows the cleaners)")
                .arg(cleaner));
    action.parameters().insert(VXBundleAction::CleanerNameKey, *token);

    if (plain && input->mapping && *token != cleaner) {
        if (const std::optional<int> status
            = cleanFileByEngine(action, *input, *token, false, &unknown))
            return *status;
    }
    vx::Error error;
    if (plain) {
        if (!isPlainText(*input, &problem))
            return VXCommandLine::fail(problem);
        std::fflush(stdout);
        return finish(action.cleanUtf8TextIntoFile(
                          input->bytes(), *token, STDOUT_FILENO, &error, input->mapping.get()),
            error);
    }

    const std::optional<vx::RichTextDocument> document = richText(*input, &problem);
    if (!document)
        return VXCommandLine::fail(problem);
    const QVariant cleaned = action.runWithInput(QVariant::fromValue(document->text), &error);
    const QByteArray output = vx::RtfWriter().write(
        cleaned.value<vx::AttributedString>(), document->documentAttributes);
    if (error)
        return VXCommandLine::fail(
            QStringLiteral("the text was not cleaned: %1").arg(error.localizedDescription()));
    return VXCommandLine::writeStandardOutput(output) ? 0 : VXCommandLine::FailureStatus;
}
