#pragma once

#include <functional>

// Undoing what a command-line tool created in shared places (a pasteboard in the store) when
// the user interrupts it. The tool mostly waits in a blocking call to the engine, where no
// event loop runs, so the signals are caught by a handler that only writes their number to a
// pipe; a thread of its own reads it, runs the registered actions and ends the program with
// status 128 + signal and a line on standard error. No signal is blocked in the threads that
// start other programs, so a started engine inherits no signal mask.
namespace VXInterruptCleanup
{

// Catches SIGINT, SIGTERM and SIGHUP from now on; later calls do nothing. `program` names
// the tool in the message.
void install(const char *program);

// An action to run when the program is interrupted; the answer identifies it for remove().
// Actions run on the cleanup thread, one after another, in the order they were added.
int add(std::function<void()> action);
// Once removed, an action no longer runs; an action already running is waited for.
void remove(int id);

// The signal being handled, for the actions; 0 before one came.
int caughtSignal();
// For an action that waits for something else to end the program: waits for another of the
// signals and answers it; the program then ends when the action returns.
int waitForAnotherSignal();

} // namespace VXInterruptCleanup
