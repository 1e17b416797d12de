#pragma once

#include "platform/core/attributedstring.h"

#include <QList>
#include <QPointer>
#include <QTextEdit>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QComboBox;

// One text window the test run can take its text from.
struct TestRunSource {
    QString title;
    bool isClipboardWorkspace = false;
    QPointer<QTextEdit> mainTextView;
};

// The live test of a cleaner: a pop-up of the application's text windows (the clipboard
// workspace first, by its window's name) and a read-out of the chosen window's text cleaned by
// the cleaner under test. The source window's text is never changed.
class TestRunPopover : public QWidget
{
    Q_OBJECT
public:
    // The application's text windows in window order; none until the application installs it.
    using SourceLister = std::function<QList<TestRunSource>()>;
    // Cleans a copy of the text with a cleaner dictionary that is not stored.
    using Tester
        = std::function<vx::AttributedString(const QVariantMap &, const vx::AttributedString &)>;

    static void setSourceLister(SourceLister lister);
    // The in-process cleaner library's test run unless set.
    static void setTester(Tester tester);

    explicit TestRunPopover(QWidget *parent = nullptr);

    const QVariantMap &testCleaner() const { return m_testCleaner; }
    void setTestCleaner(const QVariantMap &cleaner) { m_testCleaner = cleaner; }
    QString lastSourceDocument() const { return m_lastSourceDocument; }
    void setLastSourceDocument(const QString &title) { m_lastSourceDocument = title; }
    QComboBox *srcPopup() const { return m_srcPopup; }
    QTextEdit *textView() const { return m_textView; }

    void showPreview();
    void setupDocumentList();
    void sourceTextChanged();
    void updatePreview();
    // The text view of the chosen source; null when there is none.
    QTextEdit *textObjectToSearchIn();

    static QString clipboardTitle();

private:
    QVariantMap m_testCleaner;
    QString m_lastSourceDocument;
    QComboBox *m_srcPopup = nullptr;
    QTextEdit *m_textView = nullptr;
};
