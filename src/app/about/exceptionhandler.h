#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

// Decides what happens to an exception that escaped the code that raised it. Every one is
// logged; it is shown to the user ("handled") unless it is one of the known harmless kinds
// (image cache, GIF and RTF reading, and the focus-locking inconsistency), which the
// application simply goes on after.
//
// Exceptions thrown while an event is handled reach it through ExceptionReportingApplication;
// one that escapes everything reaches it through the terminate handler, which logs it and hands
// it on to the handler installed before it. The crash reporter, started later, puts its own
// handler first; that one records the exception in the crash report.
class NTExceptionHandlerDelegate
{
public:
    // Installs the terminate handler. Installing again (at the end of the launch) puts it back
    // when it was taken away, but leaves a crash reporter's handler on top.
    NTExceptionHandlerDelegate();
    ~NTExceptionHandlerDelegate();
    NTExceptionHandlerDelegate(const NTExceptionHandlerDelegate &) = delete;
    NTExceptionHandlerDelegate &operator=(const NTExceptionHandlerDelegate &) = delete;

    static NTExceptionHandlerDelegate *installed();
    void install();

    static bool shouldLogException(const QString &name, const QString &reason);
    static bool shouldHandleException(const QString &name, const QString &reason);
    static bool shouldDisplayException(const QString &name, const QString &reason);

    // Name and reason of the exception being handled (inside a catch block or a terminate
    // handler): a vx::Exception's own, a standard exception's type and what().
    static void describeCurrentException(QString *name, QString *reason);
    // Logs the exception and, when it is to be handled, tells the user. Answers whether it
    // was handled.
    bool reportException(const QString &name, const QString &reason);
    // Delivers an event through `deliver`; an exception it throws is reported (by the installed
    // delegate) and the event counts as not handled.
    static bool guardedDelivery(const std::function<bool()> &deliver);

private:
    std::terminate_handler m_previous = nullptr;
    bool m_installed = false;
};

// The terminate handler the delegate installs. The crash reporter hands an uncaught exception
// on to the handler that was installed before its own only when it can name it, so this one
// has a name the dynamic linker knows (vermilox7 exports it).
extern "C" [[noreturn]] void VXTerminateHandler();

// The application object of a regular vermilox7: an exception that escapes an event handler
// goes to the exception-handler delegate instead of through Qt's event loop, which cannot
// carry it.
class ExceptionReportingApplication : public QApplication
{
    Q_OBJECT
public:
    ExceptionReportingApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
