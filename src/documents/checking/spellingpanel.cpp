/*
 * Steps through the misspelled words of a view and applies the user's choice to each. findNext()
 * asks the view's checker for a word and ends in showWord(), which fills the fields, or in
 * showStatus(), which empties them. The change, ignore and learn actions work on the word held in
 * m_word and m_range and then call findNext() again. An empty m_word means there is nothing to act
 * on.
 */
#include "src/documents/checking/spellingpanel.h"

#include "src/documents/textview/vxtextview.h"

#include "platform/core/stringstable.h"
#include "platform/spelling/spellchecker.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocument>

namespace
{

QPushButton *makeButton(const char *name, const char *title, QWidget *parent)
{
    auto *button = new QPushButton(vx::localized(QString::fromLatin1(title)), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

// A null view is accepted and leaves the dialog without a parent. The view is held in a QPointer,
// so the methods test it again in case it has been destroyed since.
SpellingPanel::SpellingPanel(VXTextView *view)
    : QDialog(view ? view->window() : nullptr, Qt::Tool)
    , m_view(view)
{
    setObjectName(QStringLiteral("SpellingPanel"));
    setWindowTitle(vx::localized(QStringLiteral("Spelling")));
    setModal(false);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusField"));
    m_status->setWordWrap(true);
    m_guessField = new QLineEdit(this);
    m_guessField->setObjectName(QStringLiteral("guessField"));
    m_guessList = new QListWidget(this);
    m_guessList->setObjectName(QStringLiteral("guessList"));
    auto *guessLabel = new QLabel(vx::localized(QStringLiteral("&Guesses:")), this);
    guessLabel->setBuddy(m_guessList);
    m_changeButton = makeButton("changeButton", "&Change", this);
    m_findNextButton = makeButton("findNextButton", "&Find Next", this);
    m_ignoreButton = makeButton("ignoreButton", "&Ignore", this);
    m_learnButton = makeButton("learnButton", "&Learn", this);
    // Return in the guess field presses the default button, so a typed correction is applied from
    // the keyboard.
    m_changeButton->setDefault(true);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : { m_changeButton, m_findNextButton, m_ignoreButton, m_learnButton })
        buttons->addWidget(button);
    buttons->addStretch();
    auto *guesses = new QVBoxLayout;
    guesses->addWidget(m_guessField);
    guesses->addWidget(guessLabel);
    guesses->addWidget(m_guessList);
    auto *columns = new QHBoxLayout;
    columns->addLayout(guesses, 1);
    columns->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addLayout(columns);

    // change() reads the field and not the list, so a chosen guess has to be copied there first.
    connect(m_guessList, &QListWidget::currentTextChanged, m_guessField, &QLineEdit::setText);
    connect(m_guessList, &QListWidget::itemActivated, this, &SpellingPanel::change);
    connect(m_changeButton, &QPushButton::clicked, this, &SpellingPanel::change);
    connect(m_findNextButton, &QPushButton::clicked, this, &SpellingPanel::findNext);
    connect(m_ignoreButton, &QPushButton::clicked, this, &SpellingPanel::ignore);
    connect(m_learnButton, &QPushButton::clicked, this, &SpellingPanel::learn);
    resize(360, 260);
}

QString SpellingPanel::statusText() const
{
    return m_status->text();
}

void SpellingPanel::showStatus(const QString &text)
{
    // With the word empty, change(), ignore() and learn() touch neither the text nor the checker,
    // even if called directly.
    m_word.clear();
    m_range = { vx::NotFound, 0 };
    m_status->setText(text);
    m_guessField->clear();
    m_guessList->clear();
    for (QPushButton *button : { m_changeButton, m_ignoreButton, m_learnButton })
        button->setEnabled(false);
}

void SpellingPanel::findNext()
{
    if (!m_view)
        return;
    vx::SpellChecker &checker = m_view->spellChecker();
    m_findNextButton->setEnabled(checker.isAvailable());
    if (!checker.isAvailable()) {
        showStatus(vx::localized(QStringLiteral("No dictionary is installed")));
        return;
    }
    const QString text = m_view->document()->toRawText();
    // The search starts at the end of the selection, so with the found word selected at 10 to 13
    // it goes on from 13 instead of finding the same word again.
    const vx::Range found = checker.nextMisspelledWord(text, m_view->textCursor().selectionEnd());
    if (found.isNotFound()) {
        showStatus(vx::localized(QStringLiteral("No misspelled words")));
        return;
    }
    showWord(found);
}

void SpellingPanel::showWord(vx::Range range)
{
    m_range = range;
    m_word = m_view->document()->toRawText().mid(range.location, range.length);
    m_view->setSelectedRanges({ range });
    m_view->ensureCursorVisible();
    m_status->setText(vx::localized(QStringLiteral("Misspelled word: %1")).arg(m_word));
    // The order matters: clearing the list can empty the field through the connection above, so
    // the word is put there afterwards, and selecting row 0 then replaces it with the first guess.
    // Without guesses the field keeps the word itself, which change() leaves alone.
    m_guessList->clear();
    const QStringList guesses = m_view->spellChecker().suggestions(m_word);
    m_guessList->addItems(guesses);
    m_guessField->setText(m_word);
    if (!guesses.isEmpty())
        m_guessList->setCurrentRow(0);
    for (QPushButton *button : { m_changeButton, m_ignoreButton, m_learnButton })
        button->setEnabled(true);
}

// The panel is not modal, so the user may edit the text or move the cursor between finding a word
// and pressing Change. Position and text must both still match: if a letter typed earlier in the
// text moves a word from 10 to 11, the stored range is stale and nothing is replaced.
bool SpellingPanel::selectionIsCurrentWord() const
{
    if (!m_view || m_word.isEmpty())
        return false;
    const QTextCursor cursor = m_view->textCursor();
    return cursor.selectionStart() == m_range.location && cursor.selectionEnd() == m_range.end()
        && cursor.selectedText() == m_word;
}

void SpellingPanel::change()
{
    const QString replacement = m_guessField->text();
    if (selectionIsCurrentWord() && !replacement.isEmpty() && replacement != m_word)
        m_view->replaceWord(m_range, replacement);
    findNext();
}

void SpellingPanel::ignore()
{
    // Goes by the word and not the selection, so it works after the cursor has moved. The checker
    // is told before the next search, which then passes over the word.
    if (m_view && !m_word.isEmpty())
        m_view->spellChecker().ignoreWord(m_word);
    findNext();
}

void SpellingPanel::learn()
{
    if (m_view && !m_word.isEmpty())
        m_view->spellChecker().learnWord(m_word);
    findNext();
}
