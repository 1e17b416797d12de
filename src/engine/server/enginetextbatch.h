#pragma once

#include "model/engineprotocolnames.h"
#include "src/engine/server/enginefunctions.h"

#include <QString>
#include <QVariant>

// The engine command "cleanTexts": short plain texts cleaned with one cleaner, carried in the
// command itself ("param1", an array of strings; "param2", the cleaner's token). A client that
// is asked for many short cleanings at once (the agent, for scripts calling side by side) sends
// them together rather than one event, and two files, each. The texts are cleaned on the
// engine's lane as the scripting command CleanText cleans a text, and answered in their order:
// {"cleanerKnown": false} when no cleaner has the token (nothing ran); otherwise
// {"cleanerKnown": true, "texts": [...]}, each entry the cleaned text, or false for a text whose
// cleaning grew past what the answer has room for (not cleaned here: the client sends it
// another way). An engine that does not know the command answers nothing.
namespace EngineTextBatch
{

// The bounds of a command and of its answer (model/engineprotocolnames.h).
inline constexpr qsizetype MaxTexts = EngineProtocolNames::MaxTexts;
inline constexpr qsizetype MaxCharacters = EngineProtocolNames::MaxCharacters;
inline constexpr qsizetype MaxAnswerCharacters = EngineProtocolNames::MaxAnswerCharacters;

// Takes a "cleanTexts" request from the event handler, its texts ("param1") as they came and its
// cleaner as the request was read: answers it later, from the lane. False when the event must
// be answered at once.
bool cleanTextsLater(const QVariant &texts, const EngineCleaner &cleaner);

} // namespace EngineTextBatch
