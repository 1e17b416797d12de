/*
 * Catches exceptions in two places and turns each into a name and a reason. During event delivery,
 * notify() runs through guardedDelivery(), whose catch block passes what
 * describeCurrentException() finds to the installed delegate's reportException(). Anything that
 * reaches std::terminate arrives in VXTerminateHandler(), which logs it, calls the handler that
 * was there before and aborts. The two file-level pointers link these free-standing entry points
 * to the delegate object, so one has to be constructed before either path has its full effect.
 */
#include "src/app/about/exceptionhandler.h"

#include "platform/core/error.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "src/app/appalerts.h"

#include <cstdlib>

#include <cxxabi.h>

namespace
{

NTExceptionHandlerDelegate *theDelegate = nullptr;
// Kept outside the delegate because a terminate handler receives no arguments and may run when no
// delegate exists.
std::terminate_handler nextHandler = nullptr;

} // namespace

extern "C" void VXTerminateHandler()
{
    QString name;
    QString reason;
    NTExceptionHandlerDelegate::describeCurrentException(&name, &reason);
    // The name stays empty when std::terminate was called with no exception in flight; there is
    // nothing to log then.
    if (!name.isEmpty())
        vx::log("*** Terminating app due to uncaught exception '%@', reason: '%@'", name, reason);
    // The comparison with our own address prevents endless recursion.
    if (nextHandler && nextHandler != &VXTerminateHandler)
        nextHandler();
    // Reached when there is no next handler or it returned; a terminate handler must not return.
    std::abort();
}

NTExceptionHandlerDelegate::NTExceptionHandlerDelegate()
{
    theDelegate = this;
    install();
}

NTExceptionHandlerDelegate::~NTExceptionHandlerDelegate()
{
    if (theDelegate == this)
        theDelegate = nullptr;
    // The old handler goes back only while ours is on top; otherwise this would throw out a
    // handler somebody installed later.
    if (std::get_terminate() == &VXTerminateHandler)
        std::set_terminate(m_previous);
}

NTExceptionHandlerDelegate *NTExceptionHandlerDelegate::installed()
{
    return theDelegate;
}

void NTExceptionHandlerDelegate::install()
{
    const std::terminate_handler current = std::get_terminate();
    // Going on here would store our own handler as its successor.
    if (current == &VXTerminateHandler)
        return;
    // A handler put on top of ours since (the crash reporter's) records the exception and ends
    // the process itself; it stays first.
    if (m_installed && current != m_previous)
        return;
    // Only the first installation records the predecessor; a later one gets this far only when the
    // current handler is that same predecessor.
    if (!m_installed)
        m_previous = current;
    m_installed = true;
    nextHandler = current;
    std::set_terminate(&VXTerminateHandler);
}

bool NTExceptionHandlerDelegate::shouldLogException(const QString &, const QString &)
{
    return true;
}

bool NTExceptionHandlerDelegate::shouldHandleException(const QString &name, const QString &reason)
{
    return shouldDisplayException(name, reason);
}

bool NTExceptionHandlerDelegate::shouldDisplayException(const QString &name, const QString &reason)
{
    if (name == QLatin1String("NSImageCacheException")
        || name == QLatin1String("GIFReadingException") || name == QLatin1String("NSRTFException"))
        return false;
    // This exception name covers many failures, so the start of the reason decides: "lockFocus..."
    // stays quiet, any other reason is shown.
    if (name == QLatin1String(vx::InternalInconsistencyException)
        && reason.startsWith(QLatin1String("lockFocus")))
        return false;
    return true;
}

void NTExceptionHandlerDelegate::describeCurrentException(QString *name, QString *reason)
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    if (const std::type_info *type = abi::__cxa_current_exception_type()) {
        int status = 0;
        // The demangled name is a malloc'ed buffer, hence std::free below; when demangling fails
        // the raw type name is used.
        char *demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        *name = QString::fromUtf8(status == 0 && demangled ? demangled : type->name());
        std::free(demangled);
    }
    // Rethrowing is how the typed object is reached. A vx::Exception replaces the type name stored
    // above with its own; a type matching neither clause keeps the type name and leaves the reason
    // untouched.
    try {
        std::rethrow_exception(current);
    } catch (const vx::Exception &exception) {
        *name = exception.name();
        *reason = exception.reason();
    } catch (const std::exception &exception) {
        *reason = QString::fromUtf8(exception.what());
    } catch (...) {
    }
}

bool NTExceptionHandlerDelegate::reportException(const QString &name, const QString &reason)
{
    if (shouldLogException(name, reason))
        vx::log("*** Exception '%@' caught, reason: '%@'", name, reason);
    if (!shouldHandleException(name, reason))
        return false;
    // The two-argument arg() fills both places in one pass, so a "%2" inside the name is not
    // mistaken for a placeholder.
    AppAlerts::shared().runModal({ vx::localized(QStringLiteral("An unexpected error occurred")),
        vx::localized(
            QStringLiteral("%1: %2\n\nVermilox goes on running, but you may want to save your "
                           "work and restart it."))
            .arg(name, reason),
        { vx::localized(QStringLiteral("OK")) } });
    return true;
}

ExceptionReportingApplication::ExceptionReportingApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool ExceptionReportingApplication::notify(QObject *receiver, QEvent *event)
{
    return NTExceptionHandlerDelegate::guardedDelivery(
        [&] { return QApplication::notify(receiver, event); });
}

bool NTExceptionHandlerDelegate::guardedDelivery(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (...) {
        QString name;
        QString reason;
        NTExceptionHandlerDelegate::describeCurrentException(&name, &reason);
        if (NTExceptionHandlerDelegate *delegate = NTExceptionHandlerDelegate::installed())
            delegate->reportException(name, reason);
        else
            vx::log("*** Exception '%@' caught, reason: '%@'", name, reason);
        // QApplication::notify() gave no result, so the event is answered as not handled.
        return false;
    }
}
