#pragma once

#include "platform/core/color.h"
#include "platform/core/error.h"

#include <QByteArray>

#include <optional>

namespace vx
{

// The old sequential ("typed stream") archive of one colour, as settings and cleaner files
// store colours: a "streamtyped" header (stream version 4, system version 1000), the object
// of class NSColor (superclass NSObject), a colour-space byte and float components.
namespace TypedStream
{

    // Error domain of decoding failures.
    inline constexpr const char *ErrorDomain = "VXTypedStreamErrorDomain";

    // Reads calibrated and device RGB, calibrated and device grey, and catalog colours (which
    // keep their names and their RGB stand-in). Anything else, or damaged bytes, gives no colour
    // and fills *error with what is wrong.
    std::optional<Color> readColor(const QByteArray &bytes, Error *error = nullptr);

    // Writes the colour in its own space (catalog colours as their calibrated RGB stand-in).
    // Components are stored as 32-bit floats.
    QByteArray writeColor(const Color &color);

} // namespace TypedStream

} // namespace vx
