/*
 * Builds a main window around one text view, lends that view a progress bar that sits hidden in
 * the status bar, and lets a handler from outside refuse a close.
 */
#include "src/documents/vxeditwindow.h"

#include "src/documents/vxtextview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QStatusBar>

VXEditWindow::VXEditWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_textView(new VXTextView(this))
    , m_spinner(new QProgressBar(this))
{
    m_textView->setObjectName(QStringLiteral("mainTextView"));
    setCentralWidget(m_textView);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    m_spinner->setMaximumWidth(80);
    m_spinner->setTextVisible(false);
    m_spinner->hide();
    statusBar()->addPermanentWidget(m_spinner);
    m_textView->setProgressIndicator(m_spinner);
    resize(640, 480);
}

VXEditWindow *VXEditWindow::keyEditWindow()
{
    // The cast gives null both when no window is active and when the active one is of another
    // type.
    return qobject_cast<VXEditWindow *>(QApplication::activeWindow());
}

void VXEditWindow::closeEvent(QCloseEvent *event)
{
    // With no handler set, the window closes as usual.
    if (m_closeHandler && !m_closeHandler()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
