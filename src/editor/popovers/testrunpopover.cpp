/*
 * Runs a cleaner on the text of a chosen window and shows the result in a read-only view.
 * showPreview() first fills the pop-up from the installed source lister, then updatePreview()
 * finds the source, copies its text and hands it to the tester or the cleaner library. The choice
 * is remembered by window title in m_lastSourceDocument, because the list of windows is fetched
 * anew each time and may have changed. The lister and the tester are static and shared by all
 * popovers.
 */
#include "src/editor/popovers/testrunpopover.h"

#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/gui/textdocumentbridge.h"
#include "src/engine/core/icleanerlibrary.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace
{

// A function-local static is built on first use, so the setter works however early it is called.
TestRunPopover::SourceLister &sourceLister()
{
    static TestRunPopover::SourceLister lister;
    return lister;
}

TestRunPopover::Tester &tester()
{
    static TestRunPopover::Tester run;
    return run;
}

// An empty std::function tests false, so before a lister is installed there are simply no sources.
QList<TestRunSource> sources()
{
    return sourceLister() ? sourceLister()() : QList<TestRunSource>();
}

} // namespace

void TestRunPopover::setSourceLister(SourceLister lister)
{
    sourceLister() = std::move(lister);
}

void TestRunPopover::setTester(Tester run)
{
    tester() = std::move(run);
}

QString TestRunPopover::clipboardTitle()
{
    // The workspace by the name its window has: the test runs on its text, not on the clipboard.
    return vx::localized(QStringLiteral("Clipboard Workspace"), QStringLiteral("CleanerEditor"));
}

TestRunPopover::TestRunPopover(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CCPreview"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *label
        = new QLabel(vx::localized(QStringLiteral("Test on:"), QStringLiteral("CleanerEditor")));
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

void TestRunPopover::showPreview()
{
    // The list comes first, since it may replace a remembered title that no longer exists, and the
    // preview depends on that title.
    setupDocumentList();
    updatePreview();
}

void TestRunPopover::setupDocumentList()
{
    // Drops the connection made at the end of the previous call; otherwise each showing would add
    // one more and a single choice would run the test several times.
    m_srcPopup->disconnect(this);
    m_srcPopup->clear();
    const QList<TestRunSource> windows = sources();
    // One entry is added for the workspace however many sources carry the flag, and it comes
    // before the other windows.
    if (std::any_of(windows.cbegin(), windows.cend(),
            [](const TestRunSource &s) { return s.isClipboardWorkspace; }))
        m_srcPopup->addItem(clipboardTitle());
    for (const TestRunSource &source : windows)
        if (!source.isClipboardWorkspace)
            m_srcPopup->addItem(source.title);
    if (!m_lastSourceDocument.isEmpty()) {
        const int index = m_srcPopup->findText(m_lastSourceDocument);
        // A remembered window that has closed is replaced by the first entry, both in the pop-up
        // and in m_lastSourceDocument, so the two agree.
        if (index >= 0) {
            m_srcPopup->setCurrentIndex(index);
        } else if (m_srcPopup->count() > 0) {
            m_srcPopup->setCurrentIndex(0);
            m_lastSourceDocument = m_srcPopup->itemText(0);
        }
    }
    // activated comes from the user's choice and not from setCurrentIndex(), so selecting an entry
    // by code does not start a test.
    connect(m_srcPopup, &QComboBox::activated, this, &TestRunPopover::sourceTextChanged);
}

void TestRunPopover::sourceTextChanged()
{
    m_lastSourceDocument = m_srcPopup->currentText();
    updatePreview();
}

// Looks for the remembered title among the current sources, then falls back to the clipboard
// workspace and selects it in the pop-up. Sources whose text view is gone are passed over, as the
// QPointer is then null.
QTextEdit *TestRunPopover::textObjectToSearchIn()
{
    QTextEdit *chosen = nullptr;
    QTextEdit *clipboard = nullptr;
    const QString clipboardName = clipboardTitle();
    for (const TestRunSource &source : sources()) {
        // The clipboard workspace is listed under its own name, whatever its window says.
        const bool isClipboard = source.isClipboardWorkspace || source.title == clipboardName;
        if (isClipboard && source.mainTextView)
            clipboard = source.mainTextView;
        // The loop runs on after a match, so of two windows with the same title the later one is
        // taken.
        if (source.mainTextView
            && (source.title == m_lastSourceDocument
                || (isClipboard && m_lastSourceDocument == clipboardName)))
            chosen = source.mainTextView;
    }
    if (chosen)
        return chosen;
    if (clipboard) {
        const int index = m_srcPopup->findText(clipboardName);
        if (index >= 0)
            m_srcPopup->setCurrentIndex(index);
        return clipboard;
    }
    return nullptr;
}

void TestRunPopover::updatePreview()
{
    // Without a cleaner the read-out keeps what it showed before.
    if (m_testCleaner.isEmpty()) {
        vx::log("cleanerForPreview is nil.");
        return;
    }
    QTextEdit *source = textObjectToSearchIn();
    const vx::AttributedString text = source
        ? vx::TextDocumentBridge::fromDocument(*source->document())
        : vx::AttributedString();
    // A missing source and an empty window end alike: the read-out is cleared and no test runs.
    if (text.isEmpty()) {
        m_textView->clear();
        return;
    }
    const vx::AttributedString cleaned = tester()
        ? tester()(m_testCleaner, text)
        : CleanerLibrary::sharedInstance().testCleaner(m_testCleaner, text);
    vx::TextDocumentBridge::toDocument(cleaned, m_textView->document());
}
