#include "src/documents/window/wordcount.h"

#include "src/documents/textview/paragraphdata.h"

#include "platform/core/stringstable.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <memory>

namespace
{

bool isLineBreak(QChar c)
{
    // A selection's paragraph breaks come as paragraph separators.
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The counts of one paragraph (or a piece of one): its lines, counting the line breaks inside
// it, its words and its characters other than spaces and tabs.
struct ParagraphCounts {
    qsizetype lines = 1;
    qsizetype words = 0;
    qsizetype dense = 0;
};

ParagraphCounts countParagraph(const QString &text)
{
    ParagraphCounts counts;
    const WordCount::Counts plain = WordCount::countsOf(text);
    counts.lines = plain.lines;
    counts.words = plain.words;
    for (QChar c : text)
        if (!isSpaceOrTab(c))
            ++counts.dense;
    return counts;
}

// The sums over every paragraph of a document. Shared with the paragraphs' counts, which
// take themselves out when their paragraph goes, even after the counter itself is gone.
struct Totals {
    qsizetype lines = 0;
    qsizetype words = 0;
    qsizetype dense = 0;

    void add(const ParagraphCounts &counts, qsizetype sign)
    {
        lines += sign * counts.lines;
        words += sign * counts.words;
        dense += sign * counts.dense;
    }
};

class BlockCounts : public QTextBlockUserData
{
public:
    BlockCounts(std::shared_ptr<Totals> totals, const ParagraphCounts &counts)
        : m_totals(std::move(totals))
        , m_counts(counts)
    {
        m_totals->add(m_counts, 1);
    }
    ~BlockCounts() override { m_totals->add(m_counts, -1); }

    const ParagraphCounts &counts() const { return m_counts; }
    void setCounts(const ParagraphCounts &counts)
    {
        m_totals->add(m_counts, -1);
        m_counts = counts;
        m_totals->add(m_counts, 1);
    }

private:
    std::shared_ptr<Totals> m_totals;
    ParagraphCounts m_counts;
};

// Keeps the counts of each paragraph of a document in the paragraph's user data and their
// sums, counting again only the paragraphs an edit touched.
class DocumentCounter : public QObject
{
public:
    explicit DocumentCounter(QTextDocument *document)
        : QObject(document)
        , m_document(document)
        , m_totals(std::make_shared<Totals>())
    {
        setObjectName(QStringLiteral("vxWordCounter"));
        // A document tells of its changes only once it has a layout.
        document->documentLayout();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            recount(block);
        connect(document, &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { changed(position, added); });
    }

    static DocumentCounter *of(QTextDocument *document)
    {
        auto *counter = document->findChild<DocumentCounter *>(
            QStringLiteral("vxWordCounter"), Qt::FindDirectChildrenOnly);
        return counter ? counter : new DocumentCounter(document);
    }

    const Totals &totals() const { return *m_totals; }

    ParagraphCounts countsOf(const QTextBlock &block) const
    {
        if (const ParagraphData *data = ParagraphData::find(block)) {
            if (const auto *counted = static_cast<const BlockCounts *>(data->counts.get()))
                return counted->counts();
        }
        return countParagraph(block.text());
    }

private:
    void recount(QTextBlock block)
    {
        const ParagraphCounts counts = countParagraph(block.text());
        std::unique_ptr<QTextBlockUserData> &kept = ParagraphData::of(block).counts;
        if (kept)
            static_cast<BlockCounts *>(kept.get())->setCounts(counts);
        else
            kept = std::make_unique<BlockCounts>(m_totals, counts);
    }

    void changed(int position, int added)
    {
        // Paragraphs that went took their counts with them; the ones the change now covers
        // are counted again.
        const QTextBlock last = m_document->findBlock(position + added);
        for (QTextBlock block = m_document->findBlock(position); block.isValid();
             block = block.next()) {
            recount(block);
            if (block == last)
                break;
        }
    }

    QTextDocument *m_document;
    std::shared_ptr<Totals> m_totals;
};

} // namespace

qsizetype WordCount::calculateWords(const QString &text)
{
    // A full stop inside a run keeps it one word ("e.g."); an apostrophe splits it.
    static const QRegularExpression words(
        QStringLiteral("\\b[\\.|\\w]+\\b"), QRegularExpression::UseUnicodePropertiesOption);
    qsizetype count = 0;
    for (auto it = words.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

WordCount::Counts WordCount::countsOf(const QString &text)
{
    Counts counts;
    counts.words = calculateWords(text);
    counts.characters = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        // A CR LF pair ends one line.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        ++counts.lines;
    }
    return counts;
}

WordCount::DocumentCounts WordCount::countsOfDocument(QTextDocument *document)
{
    const Totals &totals = DocumentCounter::of(document)->totals();
    DocumentCounts result;
    result.counts.lines = totals.lines;
    result.counts.words = totals.words;
    result.counts.characters = qMax(0, document->characterCount() - 1);
    // Each paragraph break is one more character that is not a space.
    result.dense = totals.dense + document->blockCount() - 1;
    return result;
}

WordCount::DocumentCounts WordCount::countsOfDocument(QTextDocument *document, int start, int end)
{
    DocumentCounts result;
    if (end < start)
        std::swap(start, end);
    const DocumentCounter *counter = DocumentCounter::of(document);
    const QTextBlock first = document->findBlock(start);
    const QTextBlock last = document->findBlock(end);
    result.counts.characters = end - start;
    result.counts.lines = 0;
    const auto add = [&result](const ParagraphCounts &counts) {
        result.counts.lines += counts.lines;
        result.counts.words += counts.words;
        result.dense += counts.dense;
    };
    if (!first.isValid())
        return result;
    if (first == last) {
        add(countParagraph(first.text().mid(start - first.position(), end - start)));
        return result;
    }
    add(countParagraph(first.text().mid(start - first.position())));
    qsizetype breaks = 1;
    for (QTextBlock block = first.next(); block.isValid() && block != last; block = block.next()) {
        add(counter->countsOf(block));
        ++breaks;
    }
    if (last.isValid())
        add(countParagraph(last.text().left(end - last.position())));
    result.dense += breaks;
    return result;
}

QString WordCount::statusText(const QString &text, bool hasSelection) const
{
    const Counts counts = countsOf(text);
    QString dense = text;
    dense.remove(u' ');
    dense.remove(u'\t');
    return statusText(DocumentCounts { counts, dense.size() }, hasSelection);
}

QString WordCount::statusText(const DocumentCounts &documentCounts, bool hasSelection) const
{
    const Counts &counts = documentCounts.counts;
    const QLocale locale;
    QString format = vx::localized(QStringLiteral("&WordCount"));
    if (hasSelection)
        format += QStringLiteral("   ") + vx::localized(QStringLiteral("&Selection"));
    QString status = format.arg(locale.toString(counts.lines), locale.toString(counts.words),
        locale.toString(counts.characters));
    if (m_showNoSpaceCharCount)
        status += vx::localized(QStringLiteral("&NoSpaceCharCount"))
                      .arg(locale.toString(documentCounts.dense));
    return status;
}

QString WordCount::statusTextFor(const QTextEdit *textView) const
{
    if (!m_enabled)
        return QStringLiteral(" ");
    const QTextCursor cursor = textView->textCursor();
    QTextDocument *document = textView->document();
    if (cursor.hasSelection())
        return statusText(
            countsOfDocument(document, cursor.selectionStart(), cursor.selectionEnd()), true);
    return statusText(countsOfDocument(document), false);
}
