/*
 * Checks how a step reads a colour parameter: an archived colour comes back equal, and whatever
 * cannot be read gives the caller's fallback.
 */
#include "platform/core/log.h"
#include "platform/core/typedstream.h"
#include "src/engine/steps/stepaction.h"

#include <gtest/gtest.h>

namespace
{

TEST(StepAction, ColourParametersAreReadFromTheOldColourArchive)
{
    const vx::Color red = vx::Color::calibratedRgb(1, 0, 0);
    const vx::Color fallback = vx::Color::white();
    const StepAction step({ { "color", vx::TypedStream::writeColor(red) },
        { "damaged", QByteArray("streamtyped?") }, { "text", "red" } });

    vx::LogCapture log;
    EXPECT_EQ(step.colorParam("color", fallback), red);
    EXPECT_EQ(step.colorParam("absent", fallback), fallback);
    // A parameter that is absent is no error and stays silent; the damaged archive and the plain
    // string below log one line each.
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(step.colorParam("damaged", fallback), fallback);
    EXPECT_EQ(step.colorParam("text", fallback), fallback);
    EXPECT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.contains("Cannot read the colour parameter damaged"));
}

} // namespace
