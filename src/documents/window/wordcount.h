#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTextDocument;
class QTextEdit;

// Counts the lines, words and characters of a text view's text, or of its selection, and
// gives a ready-made status text.
class WordCount
{
public:
    struct Counts {
        qsizetype lines = 1;
        qsizetype words = 0;
        qsizetype characters = 0;
    };

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    void turnOn() { m_enabled = true; }
    void turnOff() { m_enabled = false; }
    bool isOn() const { return m_enabled; }
    // Also count the characters other than spaces and tabs ("EditorShowNospaceCount").
    bool showNoSpaceCharCount() const { return m_showNoSpaceCharCount; }
    void setShowNoSpaceCharCount(bool show) { m_showNoSpaceCharCount = show; }

    // The status text of the selection (its first range) or, without one, of the whole text;
    // a space while off. The counts of each paragraph are kept with the document and only the
    // paragraphs an edit touched are counted again, so a key typed into a long text costs one
    // paragraph.
    QString statusTextFor(const QTextEdit *textView) const;

    static qsizetype calculateWords(const QString &text);
    static Counts countsOf(const QString &text);
    // The counts of the whole document, or of the characters from `start` to `end`, from
    // the paragraph counts kept with it (made on first use).
    struct DocumentCounts {
        Counts counts;
        // Characters other than spaces and tabs.
        qsizetype dense = 0;
    };
    static DocumentCounts countsOfDocument(QTextDocument *document);
    static DocumentCounts countsOfDocument(QTextDocument *document, int start, int end);
    // The status text of a count.
    QString statusText(const QString &text, bool hasSelection) const;
    QString statusText(const DocumentCounts &counts, bool hasSelection) const;

private:
    bool m_enabled = true;
    bool m_showNoSpaceCharCount = true;
};
