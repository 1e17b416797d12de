#pragma once

#include <QString>

// Starts the web engine of the Markdown preview so that it cannot end the process: the
// engine's own sandbox needs user namespaces and refuses to run as root, and either failure
// aborts the whole process from inside the engine. Its sandbox is therefore turned off (the
// engine's documented QTWEBENGINE_DISABLE_SANDBOX switch) where it cannot start, which matters
// little for a page that runs no scripts and loads nothing from the network.
class WebEngineStartup
{
public:
    // Before the application object exists where possible (it also asks for the shared drawing
    // contexts the engine wants then), and in any case before the first web view: the engine
    // reads the switch once, when it starts. Safe to call more than once.
    static void prepare();
    // Empty when the engine can be started in this process; otherwise why not, for the notice
    // of the plain preview shown instead (its helper program is missing, or it was started
    // with a sandbox that cannot run here).
    static QString unavailableReason();
    // Whether this process can give the engine's sandbox what it needs.
    static bool sandboxCanRun();
};
