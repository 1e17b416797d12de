#pragma once

// The names of the engine protocol, in plain C++ so that a client linked without Qt (the lean
// textapply) writes and reads the same words as the engine: the event, the keys of the command
// dictionary, the command names, the keys of the answers and the bounds of "cleanTexts". Each is
// written here and nowhere else; model/engineprotocol.h gives them types.
namespace EngineProtocolNames
{

// The event Vrmx/vxSv to the engine, the last running instance of the main application, whose
// 'data' holds an XML property list {"command", "param1", "param2"}.
inline constexpr char EngineBundleIdentifier[] = "com.quillfen.vermilox7";
inline constexpr char EventClass[] = "Vrmx";
inline constexpr char EventID[] = "vxSv";
inline constexpr char CommandKey[] = "command";
inline constexpr char Param1Key[] = "param1";
inline constexpr char Param2Key[] = "param2";

// The commands (model/engineprotocol.h says what each carries and answers).
inline constexpr char Quit[] = "quit";
inline constexpr char Reset[] = "reset";
inline constexpr char ShowGeneralPrefs[] = "showGeneralPrefs";
inline constexpr char OpenApp[] = "openApp";
inline constexpr char CleanText[] = "cleanText";
inline constexpr char CleanFiles[] = "cleanFiles";
inline constexpr char CleanFilesWithOptions[] = "cleanFiles:withOptions:";
inline constexpr char TextEncodingList[] = "textEncodingList";
inline constexpr char CleanTextFile[] = "cleanTextFile";
inline constexpr char CleanTexts[] = "cleanTexts";
inline constexpr char StopFiles[] = "stopFiles";
inline constexpr char KnowsCleanerToken[] = "knowsCleanerToken";

// The key of the cleaner in the file-cleaning options of "cleanFiles:withOptions:"
// (src/engine/files/filecleaner.h has the others).
inline constexpr char CleanerNameKey[] = "cleanerName";

// The keys of the answers to "cleanTextFile" and "cleanTexts".
inline constexpr char CleanerKnownKey[] = "cleanerKnown";
inline constexpr char TextNotUtf8Key[] = "textNotUtf8";
inline constexpr char TextUnchangedKey[] = "textUnchanged";
inline constexpr char CleanedTextsKey[] = "texts";
// The keys of the answer to "cleanFiles:withOptions:".
inline constexpr char FilesLogKey[] = "log";
inline constexpr char FilesFailuresKey[] = "failures";
inline constexpr char FilesStoppedKey[] = "stopped";

// What one "cleanTexts" may carry, so that reading it on the engine's main thread stays short:
// texts, and characters of all of them; and the characters of all cleaned texts one answer
// holds.
inline constexpr long long MaxTexts = 256;
inline constexpr long long MaxCharacters = 256 * 1024;
inline constexpr long long MaxAnswerCharacters = 4 * 1024 * 1024;

} // namespace EngineProtocolNames
