/*
 * Translates engine commands between the typed EngineRequest and the dictionary that travels on
 * the wire. One table pairs commands with their wire names, and both name lookups search it.
 * Encoding places a request's fields in param1 and param2 as its command demands and leaves absent
 * values out; decoding undoes this. A string or path parameter of the wrong type decodes to an
 * empty field, so a request is refused here only for its command name. The functions share no
 * state and need no order of calls.
 */
#include "model/engineprotocol.h"

namespace N = EngineProtocolNames;

namespace
{

struct CommandName {
    EngineCommand command;
    const char *name;
};

// Searched by value in both directions, so the order of the rows does not matter, but a name may
// stand in one row only.
constexpr CommandName CommandNames[] = {
    { EngineCommand::Quit, N::Quit },
    { EngineCommand::Reset, N::Reset },
    { EngineCommand::ShowGeneralPrefs, N::ShowGeneralPrefs },
    { EngineCommand::OpenApp, N::OpenApp },
    { EngineCommand::CleanText, N::CleanText },
    { EngineCommand::CleanFiles, N::CleanFiles },
    { EngineCommand::CleanFilesWithOptions, N::CleanFilesWithOptions },
    { EngineCommand::TextEncodingList, N::TextEncodingList },
    { EngineCommand::CleanTextFile, N::CleanTextFile },
    { EngineCommand::CleanTexts, N::CleanTexts },
    { EngineCommand::StopFiles, N::StopFiles },
    { EngineCommand::KnowsCleanerToken, N::KnowsCleanerToken },
};
// A command added to AllEngineCommands needs its row above, or the build stops here.
static_assert(std::size(CommandNames) == std::size(AllEngineCommands));

QString protocolKey(const char *name)
{
    return QString::fromLatin1(name);
}

// Does not convert: the number 5 gives a null string, not "5".
QString stringOrNull(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The strings of an array; anything else gives none.
QStringList stringsOf(const QVariant &value)
{
    QStringList strings;
    // A variant that holds a QStringList has another type id and would give no strings here, so
    // arrayOf has to build a QVariantList.
    if (value.typeId() != QMetaType::QVariantList)
        return strings;
    for (const QVariant &item : value.toList())
        if (item.typeId() == QMetaType::QString)
            strings.append(item.toString());
    return strings;
}

// Paths as the wire carries them: an array of strings.
QVariant arrayOf(const QStringList &strings)
{
    return QVariant(QVariantList(strings.cbegin(), strings.cend()));
}

// Null and empty differ: a null string becomes an invalid variant, which EngineCommandDictionary
// leaves out, while "" is sent as a value.
QVariant stringOrNothing(const QString &string)
{
    return string.isNull() ? QVariant() : QVariant(string);
}

} // namespace

QString EngineCommandName(EngineCommand command)
{
    for (const CommandName &entry : CommandNames)
        if (entry.command == command)
            return QString::fromLatin1(entry.name);
    return {};
}

std::optional<EngineCommand> EngineCommandNamed(const QString &name)
{
    // Compares the whole name with regard to case, so "cleanFiles" does not match
    // "cleanFiles:withOptions:".
    for (const CommandName &entry : CommandNames)
        if (name == QLatin1String(entry.name))
            return entry.command;
    return std::nullopt;
}

QVariantMap EngineCommandDictionary(
    EngineCommand command, const QVariant &param1, const QVariant &param2)
{
    QVariantMap dictionary { { protocolKey(N::CommandKey), EngineCommandName(command) } };
    // The parameters are tested separately, so param2 can travel without param1: "cleanText" with
    // a null pasteboard name and the cleaner "x" gives {"command": "cleanText", "param2": "x"}.
    if (param1.isValid())
        dictionary.insert(protocolKey(N::Param1Key), param1);
    if (param2.isValid())
        dictionary.insert(protocolKey(N::Param2Key), param2);
    return dictionary;
}

QVariantMap EncodeEngineRequest(const EngineRequest &request)
{
    const QVariant cleaner = stringOrNothing(request.cleaner);
    // Without a default label, a compiler that warns about switches can point out a command that
    // has no case here.
    switch (request.command) {
    case EngineCommand::CleanText:
    case EngineCommand::CleanTextFile:
        return EngineCommandDictionary(
            request.command, stringOrNothing(request.pasteboardName), cleaner);
    case EngineCommand::CleanFiles:
        return EngineCommandDictionary(request.command, arrayOf(request.paths), cleaner);
    case EngineCommand::CleanFilesWithOptions: {
        // Works on a copy, as the request is const. A cleaner set in the request replaces the
        // options' "cleanerName"; a null one leaves that entry as it is.
        QVariantMap options = request.options;
        if (!request.cleaner.isNull())
            options.insert(protocolKey(N::CleanerNameKey), request.cleaner);
        return EngineCommandDictionary(request.command, arrayOf(request.paths), options);
    }
    case EngineCommand::CleanTexts:
        return EngineCommandDictionary(request.command, request.texts, cleaner);
    case EngineCommand::StopFiles:
        return EngineCommandDictionary(request.command, stringOrNothing(request.client));
    case EngineCommand::KnowsCleanerToken:
        // The cleaner travels as param1 here, whereas the cleaning commands that pass it as a
        // parameter use param2.
        return EngineCommandDictionary(request.command, cleaner);
    case EngineCommand::Quit:
    case EngineCommand::Reset:
    case EngineCommand::ShowGeneralPrefs:
    case EngineCommand::OpenApp:
    case EngineCommand::TextEncodingList:
        break;
    }
    return EngineCommandDictionary(request.command);
}

std::optional<EngineRequest> DecodeEngineRequest(
    const QString &command, const QVariant &param1, const QVariant &param2)
{
    const std::optional<EngineCommand> known = EngineCommandNamed(command);
    if (!known)
        return std::nullopt;
    EngineRequest request;
    request.command = *known;
    switch (*known) {
    case EngineCommand::CleanText:
    case EngineCommand::CleanTextFile:
        request.pasteboardName = stringOrNull(param1);
        request.cleaner = stringOrNull(param2);
        break;
    case EngineCommand::CleanFiles:
        request.paths = stringsOf(param1);
        request.cleaner = stringOrNull(param2);
        break;
    case EngineCommand::CleanFilesWithOptions:
        request.paths = stringsOf(param1);
        request.options = param2.toMap();
        // The name is read out but also stays in the options, so encoding the decoded request
        // gives the same options again.
        request.cleaner = stringOrNull(request.options.value(protocolKey(N::CleanerNameKey)));
        break;
    case EngineCommand::CleanTexts:
        request.texts = param1;
        request.cleaner = stringOrNull(param2);
        break;
    case EngineCommand::StopFiles:
        request.client = stringOrNull(param1);
        break;
    case EngineCommand::KnowsCleanerToken:
        request.cleaner = stringOrNull(param1);
        break;
    case EngineCommand::Quit:
    case EngineCommand::Reset:
    case EngineCommand::ShowGeneralPrefs:
    case EngineCommand::OpenApp:
    case EngineCommand::TextEncodingList:
        break;
    }
    return request;
}

// A missing key reads as an invalid variant. Without a "command" string the name is null, matches
// no row of the table and gives no request.
std::optional<EngineRequest> DecodeEngineRequest(const QVariantMap &dictionary)
{
    return DecodeEngineRequest(stringOrNull(dictionary.value(protocolKey(N::CommandKey))),
        dictionary.value(protocolKey(N::Param1Key)), dictionary.value(protocolKey(N::Param2Key)));
}

QVariantMap FilesAnswer(const QStringList &lines, const QStringList &failures, bool stopped)
{
    // The failures travel as data of their own, so a sender tells a run that failed from one
    // that succeeded without reading the log's wording.
    QVariantMap answer { { protocolKey(N::FilesLogKey), QVariant(lines) },
        { protocolKey(N::FilesFailuresKey), QVariant(failures) } };
    // The key is left out of a run that reached its end, so a reader has to take its absence as
    // false.
    if (stopped)
        answer.insert(protocolKey(N::FilesStoppedKey), true);
    return answer;
}
