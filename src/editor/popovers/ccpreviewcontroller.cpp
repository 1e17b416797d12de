/*
 * Previews a cleaner by running it on the text of a chosen open window and showing the result in a
 * read-only text view. The windows come from a lister function and the cleaning from a tester
 * function, both set once for the whole process and shared by all instances. showPreview() first
 * fills the popup and then updates the preview; a choice in the popup stores the window's title
 * and updates it again. Windows are remembered by title, not by pointer, and looked up anew for
 * each preview.
 */
#include "src/editor/popovers/ccpreviewcontroller.h"

#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/gui/textdocumentbridge.h"
#include "src/engine/core/icleanerlibrary.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace
{

CCPreviewController::SourceLister &sourceLister()
{
    // A static inside the function is built on first use, so the setter works however early it is
    // called.
    static CCPreviewController::SourceLister lister;
    return lister;
}

CCPreviewController::Tester &tester()
{
    static CCPreviewController::Tester run;
    return run;
}

QList<CCPreviewSource> sources()
{
    // Without a lister there are no sources, which leaves the popup empty and the preview blank.
    return sourceLister() ? sourceLister()() : QList<CCPreviewSource>();
}

} // namespace

void CCPreviewController::setSourceLister(SourceLister lister)
{
    sourceLister() = std::move(lister);
}

void CCPreviewController::setTester(Tester run)
{
    tester() = std::move(run);
}

QString CCPreviewController::clipboardTitle()
{
    return vx::localized(QStringLiteral("Clipboard Text"), QStringLiteral("CleanerEditor"));
}

CCPreviewController::CCPreviewController(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CCPreview"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(vx::localized(QStringLiteral("Test on:"), QStringLiteral("CleanerEditor")));
    m_srcPopup = new QComboBox;
    m_srcPopup->setObjectName(QStringLiteral("srcPopup"));
    label->setBuddy(m_srcPopup);
    row->addWidget(label);
    row->addWidget(m_srcPopup, 1);
    layout->addLayout(row);
    m_textView = new QTextEdit;
    m_textView->setObjectName(QStringLiteral("textView"));
    m_textView->setReadOnly(true);
    layout->addWidget(m_textView, 1);
    resize(600, 400);
}

void CCPreviewController::showPreview()
{
    setupDocumentList();
    updatePreview();
}

void CCPreviewController::setupDocumentList()
{
    // The list is set up again on each showPreview(); without this, connections would pile up and
    // one choice would update the preview several times.
    m_srcPopup->disconnect(this);
    m_srcPopup->clear();
    const QList<CCPreviewSource> windows = sources();
    // The clipboard goes first wherever the lister put it, and gets one entry under its fixed
    // title.
    if (std::any_of(windows.cbegin(), windows.cend(), [](const CCPreviewSource &s) { return s.isClipboardWorkspace; }))
        m_srcPopup->addItem(clipboardTitle());
    for (const CCPreviewSource &source : windows)
        if (!source.isClipboardWorkspace)
            m_srcPopup->addItem(source.title);
    if (!m_lastSourceDocument.isEmpty()) {
        const int index = m_srcPopup->findText(m_lastSourceDocument);
        if (index >= 0) {
            m_srcPopup->setCurrentIndex(index);
        } else if (m_srcPopup->count() > 0) {
            // The remembered window is gone, so the first entry takes its place and is remembered,
            // keeping the popup and the stored title in step.
            m_srcPopup->setCurrentIndex(0);
            m_lastSourceDocument = m_srcPopup->itemText(0);
        }
    }
    // activated fires for the user's choice only, so the setCurrentIndex() calls in this class do
    // not trigger another update.
    connect(m_srcPopup, &QComboBox::activated, this, &CCPreviewController::sourceTextChanged);
}

void CCPreviewController::sourceTextChanged()
{
    m_lastSourceDocument = m_srcPopup->currentText();
    updatePreview();
}

QTextEdit *CCPreviewController::textObjectToSearchIn()
{
    QTextEdit *chosen = nullptr;
    QTextEdit *clipboard = nullptr;
    const QString clipboardName = clipboardTitle();
    // The loop does not stop at a match, so of several windows with the same title the last one
    // that has a text view is used.
    for (const CCPreviewSource &source : sources()) {
        // The clipboard workspace is listed under its own name, whatever its window says.
        const bool isClipboard = source.isClipboardWorkspace || source.title == clipboardName;
        if (isClipboard && source.mainTextView)
            clipboard = source.mainTextView;
        if (source.mainTextView
            && (source.title == m_lastSourceDocument || (isClipboard && m_lastSourceDocument == clipboardName)))
            chosen = source.mainTextView;
    }
    if (chosen)
        return chosen;
    // Falls back to the clipboard when the remembered title matches nothing, for instance before
    // any choice was made. The popup is moved to show this, but the remembered title stays
    // unchanged.
    if (clipboard) {
        const int index = m_srcPopup->findText(clipboardName);
        if (index >= 0)
            m_srcPopup->setCurrentIndex(index);
        return clipboard;
    }
    return nullptr;
}

void CCPreviewController::updatePreview()
{
    // Without a cleaner the method leaves the previously shown result in place, whereas an empty
    // source text clears it.
    if (m_testCleaner.isEmpty()) {
        vx::log("cleanerForPreview is nil.");
        return;
    }
    QTextEdit *source = textObjectToSearchIn();
    const vx::AttributedString text
        = source ? vx::TextDocumentBridge::fromDocument(*source->document()) : vx::AttributedString();
    if (text.isEmpty()) {
        m_textView->clear();
        return;
    }
    // The tester takes precedence over the shared library when one is set. Its result goes into
    // this widget's own document, not back into the source window.
    const vx::AttributedString cleaned = tester()
        ? tester()(m_testCleaner, text)
        : CleanerLibrary::sharedInstance().testCleaner(m_testCleaner, text);
    vx::TextDocumentBridge::toDocument(cleaned, m_textView->document());
}
