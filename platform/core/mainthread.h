#pragma once

#include <functional>

// The main thread (the application object's) owns the windows, the clipboard and the stores
// that only it changes. A thread of the engine that needs one of them asks the main thread to
// do the work and waits for it.
//
// Lock order: a thread holding the engine's run lock may wait here for the main thread. So the
// main thread never blocks for the run lock, nor for a thread that may hold it, without serving
// these calls meanwhile (waitServing); otherwise the two would wait for each other for good.
namespace vx::MainThread
{

// Whether the calling thread is the main thread; true without an application object.
bool isCurrent();

// Runs `work` on the main thread and returns once it has run; an exception it raises is raised
// here. On the main thread, or without an application object, it runs at once. The main thread
// runs it from its event loop, or from waitServing while it waits.
void call(const std::function<void()> &work);

// For the main thread while it waits for another thread: runs the calls of other threads until
// `done` holds. `done` is asked again after every call served, after every wake(), and every
// few milliseconds.
void waitServing(const std::function<bool()> &done);

// Has the main thread ask its waitServing condition again at once.
void wake();

} // namespace vx::MainThread
