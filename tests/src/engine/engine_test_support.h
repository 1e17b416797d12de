/*
 * Turns attributed text into a list of runs and back, so that tests can write styled text as a
 * table and compare it run by run. Google Test finds PrintTo through the namespace of its argument
 * and so shows the same runs in failure messages. A further helper sends a built-in's token
 * through the engine and checks text and log together.
 */
#pragma once

#include "platform/core/attributedstring.h"
#include "platform/core/log.h"
#include "src/engine/core/actionengine.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

// One attribute run: its text and its attributes.
using StyledRun = QPair<QString, QVariantMap>;

inline QList<StyledRun> runsOf(const vx::AttributedString &text)
{
    QList<StyledRun> runs;
    text.enumerateAttributes(
        { 0, text.length() }, [&](const vx::Attributes &attributes, vx::Range range, bool *) {
            runs.append({ text.string().mid(range.location, range.length), attributes });
        });
    return runs;
}

inline vx::AttributedString textOfRuns(const QList<StyledRun> &runs)
{
    vx::AttributedString text;
    for (const StyledRun &run : runs)
        text.append(vx::AttributedString(run.first, run.second));
    return text;
}

inline QString qs(std::u16string_view text)
{
    // The length comes from the view, so a null character inside the text does not end it.
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Runs a built-in's token through the dispatcher on `input` styled with `attributes` throughout;
// the text must come out as `expected` with nothing logged. Returns the text for further checks.
inline vx::AttributedString expectBuiltInResult(const char *token, std::u16string_view input,
    std::u16string_view expected, const QVariantMap &attributes = {})
{
    vx::AttributedString text(qs(input), attributes);
    // Starts just before the action, so lines logged earlier do not count against it.
    vx::LogCapture log;
    ActionEngine::doAction(QString::fromLatin1(token), text);
    EXPECT_EQ(text.string(), qs(expected));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    return text;
}

inline const QVariantMap underlineStyle { { QStringLiteral("NSUnderline"), 1 } };
inline const QVariantMap linkStyle { { QStringLiteral("NSLink"),
    QStringLiteral("https://example.org") } };

namespace vx
{
// Prints attribute names without their values, as in ["a" | "bb"{NSUnderline}]; runs that differ
// only in a value look alike here.
inline void PrintTo(const AttributedString &text, std::ostream *os)
{
    *os << '[';
    bool first = true;
    for (const StyledRun &run : runsOf(text)) {
        *os << (first ? "" : " | ") << '"' << run.first.toStdString() << '"';
        if (!run.second.isEmpty())
            *os << '{' << run.second.keys().join(u',').toStdString() << '}';
        first = false;
    }
    *os << ']';
}
} // namespace vx
