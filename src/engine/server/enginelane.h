#pragma once

#include <functional>

// The engine's own thread for the cleanings other processes ask of it. Their requests arrive
// on the main thread, which also draws this process's windows: a long text cleaned there would
// freeze them. On the lane it holds up only the requests queued after it, one cleaning at a
// time, so that however many clients ask, no more than one text is held at once.
namespace EngineLane
{

// Runs `work` on the lane once the work put on it before is done. Exceptions it lets through
// are caught and logged. An application that quits waits for the lane to be done.
void run(std::function<void()> work);

} // namespace EngineLane
