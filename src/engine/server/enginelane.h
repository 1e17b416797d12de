#pragma once

#include <functional>

// The engine's own threads for the cleanings other processes ask of it. Their requests arrive
// on the main thread, which also draws this process's windows: a long text cleaned there would
// freeze them. The lane cleans a few requests side by side (a second client need not wait for
// the first one's long text) and queues the rest, so that however many clients ask, no more
// than maxConcurrentCleanings() texts are held at once.
namespace EngineLane
{

// Runs `work` on the lane as soon as one of its threads is free; work is started in the order
// it was put on the lane. Exceptions it lets through are caught and logged. An application
// that quits waits for the lane to be done.
void run(std::function<void()> work);

// How many pieces of work the lane runs at once.
int maxConcurrentCleanings();

// A request of another process that is served off the main thread (on the lane or the batch
// workers) and answered from there. The agent is not idle while one is in progress: its idle
// timer is re-armed when each ends, as at its start. requestStarted() on the main thread when
// the request is taken; requestEnded() on any thread once it is answered.
void requestStarted();
void requestEnded();
int requestsInProgress();

// Runs `work` on the lane for a request, counted as in progress from now until `work` ends.
void runRequest(std::function<void()> work);

} // namespace EngineLane
