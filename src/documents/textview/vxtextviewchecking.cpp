// The spelling and the substitutions of VXTextView.

#include "src/documents/textview/vxtextview.h"

#include "src/documents/checking/spellinghighlighter.h"
#include "src/documents/checking/spellingpanel.h"
#include "src/documents/checking/typingsubstitutions.h"
#include "src/documents/document/namedundohistory.h"

#include "common/foundation/supportfolder.h"
#include "platform/core/stringstable.h"
#include "platform/spelling/spellchecker.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace
{

vx::SpellChecker &sharedSpellChecker()
{
    // Made on first use and kept for the program's run; words learned in any view go to one
    // list in the Application Support folder.
    static auto *checker = new vx::SpellChecker(
        DirectoryLocations::fileInApplicationSupportDirectory(QStringLiteral("LearnedWords.dic")));
    // The checker is never deleted, so a reference handed out stays valid until the process ends.
    return *checker;
}

QString spellingChangeName()
{
    return vx::localized(QStringLiteral("Spelling Change"));
}

// The start of the blank-free run of text that ends at `end`.
qsizetype runStart(const QTextDocument &document, qsizetype end)
{
    // The walk back stops at the paragraph's start even when no blank is met. With "see teh"
    // starting at position 10 and `end` at 17, it stops at 14, after the blank at 13. When a blank
    // comes right before `end`, the result is `end` itself, an empty run.
    const QTextBlock block = document.findBlock(int(end));
    qsizetype start = end;
    while (start > block.position() && !document.characterAt(int(start - 1)).isSpace())
        --start;
    return start;
}

// The characters from start to end, which lie in one paragraph: read from it alone, since a
// copy of the whole text on every typed blank would cost a long document dearly.
QString runText(const QTextDocument &document, qsizetype start, qsizetype end)
{
    // Positions count from the start of the document and block.text() from the start of the
    // paragraph, hence the subtraction.
    const QTextBlock block = document.findBlock(int(start));
    return block.text().mid(start - block.position(), end - start);
}

} // namespace

void VXTextView::setTextCheckingOptions(const TextCheckingOptions &options)
{
    // The options are stored first and the highlighter gets its checker before it is enabled.
    // Switching checking off leaves the checker set.
    m_textChecking = options;
    // The dictionary is loaded only once something needs it.
    if (options.continuousSpellChecking)
        m_spelling->setChecker(&spellChecker());
    m_spelling->setEnabled(options.continuousSpellChecking);
}

void VXTextView::setSpellChecker(vx::SpellChecker *checker)
{
    m_spellChecker = checker;
    // While checking is off the highlighter isn't told; setTextCheckingOptions hands it the
    // current checker when checking is switched on.
    if (m_textChecking.continuousSpellChecking)
        m_spelling->setChecker(&spellChecker());
}

vx::SpellChecker &VXTextView::spellChecker() const
{
    // The pointer clears itself when the checker it points to is destroyed, so the view then falls
    // back to the shared one, as it does after setSpellChecker(nullptr).
    return m_spellChecker ? *m_spellChecker : sharedSpellChecker();
}

QList<vx::Range> VXTextView::checkSpellingOfVisibleText()
{
    m_spelling->checkVisibleText();
    return misspelledRanges();
}

QList<vx::Range> VXTextView::misspelledRanges() const
{
    return m_spelling->misspelledRanges();
}

QChar VXTextView::characterAt(qsizetype position) const
{
    // Callers ask for the character before the first and after the last one on purpose: the null
    // character they get marks an edge of the text and counts neither as a letter nor as a space.
    if (position < 0 || position >= textLength())
        return {};
    return document()->characterAt(int(position));
}

void VXTextView::replaceWord(vx::Range word, const QString &replacement)
{
    // A read-only view returns before the change filter is asked.
    if (isReadOnly() || !shouldChangeTextInRanges({ word }, { replacement }))
        return;
    NamedUndoHistory *history = NamedUndoHistory::of(document());
    // The name is set before the edit and emptied after it, so that it isn't left pending for
    // whatever is edited next.
    history->setPendingName(spellingChangeName());
    QTextCursor cursor(document());
    cursor.setPosition(int(word.location));
    cursor.setPosition(int(word.end()), QTextCursor::KeepAnchor);
    // The replacement takes the attributes of the word's first character.
    cursor.beginEditBlock();
    QTextCursor first(document());
    // A cursor's charFormat() is that of the character before it, so for a word at 5 the cursor
    // goes to 6 to read character 5. The format is read before insertText removes the word.
    first.setPosition(int(word.location + 1));
    cursor.insertText(replacement, first.charFormat());
    cursor.endEditBlock();
    history->setPendingName(QString());
}

bool VXTextView::substituteTypedCharacter(const QString &typed)
{
    QTextCursor cursor = textCursor();
    // The first hyphen is already in the text when the second is typed: with "a-" and the cursor
    // at 2, character 1 is removed and a dash goes in, as one undo step. The second hyphen itself
    // is never inserted, because true tells the caller that the key was handled.
    if (m_textChecking.smartDashes && typed == u"-" && !cursor.hasSelection()
        && characterAt(cursor.position() - 1) == u'-') {
        cursor.beginEditBlock();
        cursor.deletePreviousChar();
        cursor.insertText(QString(QChar(0x2014)));
        cursor.endEditBlock();
        // textCursor() gave a copy, so the view's own cursor has to be set to where the edit
        // ended.
        setTextCursor(cursor);
        return true;
    }
    if (m_textChecking.smartQuotes && (typed == u"\"" || typed == u"'")) {
        // The quote will replace any selection, so its direction depends on the character before
        // the selection's start; at the start of the text that is the null character.
        const QChar quote
            = TypingSubstitutions::smartQuote(typed[0], characterAt(cursor.selectionStart() - 1));
        // Typed as the quote itself, so it joins the typing around it in the undo history.
        QKeyEvent substituted(QEvent::KeyPress, 0, Qt::NoModifier, QString(quote));
        // Calling the base class directly keeps the new key event out of this view's own key
        // handling.
        QTextEdit::keyPressEvent(&substituted);
        return true;
    }
    return false;
}

void VXTextView::wordSeparatorTyped(qsizetype separatorPosition)
{
    if (m_textChecking.automaticSpellingCorrection)
        correctWordBefore(separatorPosition);
    // A link is a character format, so plain text gets none.
    if (m_textChecking.smartLinks && isRichText())
        linkWordBefore(separatorPosition);
}

void VXTextView::correctWordBefore(qsizetype end)
{
    // Conservative: only a misspelled word right before the separator, and only when the
    // dictionary's best guess is one edit away from it.
    vx::SpellChecker &checker = spellChecker();
    if (!checker.isAvailable())
        return;
    const qsizetype start = runStart(*document(), end);
    const QString run = runText(*document(), start, end);
    const QList<vx::Range> misspelled = checker.misspelledWords(run);
    // The last misspelled range must reach the end of the run: if it ends at 3 in a run of 4
    // characters, something stands between the word and the separator, and nothing is corrected.
    if (misspelled.isEmpty() || misspelled.constLast().end() != run.size())
        return;
    const vx::Range word = misspelled.constLast();
    const QString typed = run.mid(word.location, word.length);
    // value(0) gives an empty string when there are no suggestions.
    const QString guess = checker.suggestions(typed).value(0);
    if (!TypingSubstitutions::isOneEditApart(typed, guess))
        return;
    // The word's range counts from the start of the run: a run at 14 with the word at 1 puts it at
    // 15 in the document. Going through replaceWord brings in the read-only check, the change
    // filter and a named undo step.
    replaceWord({ start + word.location, word.length }, guess);
}

void VXTextView::linkWordBefore(qsizetype end)
{
    const qsizetype start = runStart(*document(), end);
    const QString run = runText(*document(), start, end);
    const TypingSubstitutions::Link link = TypingSubstitutions::linkForTypedText(run);
    if (link.target.isEmpty())
        return;
    QTextCursor cursor(document());
    cursor.setPosition(int(start));
    cursor.setPosition(int(start + link.length), QTextCursor::KeepAnchor);
    // With a selection this reads the format of the character before the cursor, the last one of
    // the link text, so text that is already a link keeps its target.
    if (cursor.charFormat().isAnchor())
        return;
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(link.target);
    format.setForeground(palette().link());
    format.setFontUnderline(true);
    // Merging sets only the properties given here; the font and size of the text stay.
    cursor.mergeCharFormat(format);
}

void VXTextView::cut()
{
    QTextCursor cursor = textCursor();
    const qsizetype start = cursor.selectionStart();
    const qsizetype end = cursor.selectionEnd();
    const QChar first = characterAt(start);
    const QChar last = characterAt(end - 1);
    const QChar before = characterAt(start - 1);
    const QChar after = characterAt(end);
    // The selection must begin and end with a letter or digit and have neither just outside it, so
    // a cut from the middle of a word takes no space along. The edges of the text count as word
    // boundaries.
    const bool wholeWords = m_textChecking.smartCopyPaste && !isReadOnly() && cursor.hasSelection()
        && first.isLetterOrNumber() && last.isLetterOrNumber() && !before.isLetterOrNumber()
        && !after.isLetterOrNumber();
    // The space that would be left doubled, or hanging before punctuation or a line's end.
    vx::Range extra { vx::NotFound, 0 };
    // Cutting "two" (4 to 7) from "one two three" takes the space at 7 and leaves "one three". In
    // "one two, three" a comma follows, so the space at 3 goes instead and leaves "one, three".
    if (wholeWords && after == u' ' && (before.isNull() || before.isSpace()))
        extra = { end, 1 };
    else if (wholeWords && before == u' ' && (after.isNull() || after.isSpace() || after.isPunct()))
        extra = { start - 1, 1 };
    if (extra.isNotFound()) {
        QTextEdit::cut();
        return;
    }
    // Copied while the selection is still the user's own, so the clipboard doesn't get the extra
    // space.
    copy();
    const vx::Range all
        = vx::Range::fromBounds(std::min(start, extra.location), std::max(end, extra.end()));
    if (!shouldChangeTextInRanges({ all }, { QString() }))
        return;
    QTextCursor removal(document());
    removal.setPosition(int(all.location));
    removal.setPosition(int(all.end()), QTextCursor::KeepAnchor);
    removal.removeSelectedText();
    setTextCursor(removal);
}

void VXTextView::showGuessPanel()
{
    // The panel is made on first use and kept; should it be destroyed, the pointer turns null and
    // the next call makes another.
    if (!m_spellingPanel)
        m_spellingPanel = new SpellingPanel(this);
    m_spellingPanel->show();
    m_spellingPanel->raise();
    m_spellingPanel->activateWindow();
    m_spellingPanel->findNext();
}

QMenu *VXTextView::createContextMenu(const QPoint &position)
{
    // The standard menu wants the point in the document, scrolled.
    QMenu *menu = createStandardContextMenu(
        position + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    // Undo and Redo go through the view, which takes a long step back or again as a whole.
    for (QAction *action : menu->actions()) {
        const bool undo = action->objectName() == QLatin1String("edit-undo");
        if (!undo && action->objectName() != QLatin1String("edit-redo"))
            continue;
        // Without this, Qt's own undo or redo would run as well as the view's.
        action->disconnect(SIGNAL(triggered(bool)));
        connect(action, &QAction::triggered, this, [this, undo] { undo ? this->undo() : redo(); });
    }
    vx::SpellChecker &checker = spellChecker();
    if (!checker.isAvailable())
        return menu;
    // cursorForPosition takes viewport coordinates, so no scroll offset is added here, unlike for
    // the standard menu.
    const QTextCursor at = cursorForPosition(position);
    const QTextBlock block = at.block();
    const QString text = block.text();
    const int inBlock = at.positionInBlock();
    vx::Range word { vx::NotFound, 0 };
    for (const vx::Range &found : checker.misspelledWords(text)) {
        // The end is included because a click on the right half of the last letter puts the cursor
        // after it: a word at 3 of length 4 matches positions 3 to 7.
        if (found.location <= inBlock && inBlock <= found.end()) {
            word = { block.position() + found.location, found.length };
            break;
        }
    }
    if (word.isNotFound())
        return menu;
    const QString misspelled = text.mid(word.location - block.position(), word.length);
    // Everything added goes before this same action, so the items appear in the order they are
    // added, above the standard ones.
    QAction *firstStandard = menu->actions().value(0);
    auto add = [&](const QString &title, const char *name) {
        auto *action = new QAction(title, menu);
        action->setObjectName(QString::fromLatin1(name));
        menu->insertAction(firstStandard, action);
        return action;
    };
    const QStringList guesses = checker.suggestions(misspelled);
    for (const QString &guess : guesses.mid(0, 8))
        connect(add(guess, "spellingGuess"), &QAction::triggered, this,
            [this, word, guess, misspelled] {
                // Only while the word is still where the menu found it.
                QTextCursor current(document());
                current.setPosition(int(word.location));
                current.setPosition(int(word.end()), QTextCursor::KeepAnchor);
                if (current.selectedText() == misspelled)
                    replaceWord(word, guess);
            });
    // The entry is disabled: it only tells the user that there is nothing to choose.
    if (guesses.isEmpty())
        add(vx::localized(QStringLiteral("No Guesses Found")), "noGuesses")->setEnabled(false);
    menu->insertSeparator(firstStandard);
    // The view doesn't own a checker set from outside, which may be gone by the time an item is
    // chosen, so the actions hold a guarded pointer.
    QPointer<vx::SpellChecker> target = &checker;
    connect(add(vx::localized(QStringLiteral("Ignore Spelling")), "ignoreSpelling"),
        &QAction::triggered, this, [target, misspelled] {
            if (target)
                target->ignoreWord(misspelled);
        });
    connect(add(vx::localized(QStringLiteral("Learn Spelling")), "learnSpelling"),
        &QAction::triggered, this, [target, misspelled] {
            if (target)
                target->learnWord(misspelled);
        });
    menu->insertSeparator(firstStandard);
    return menu;
}

void VXTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu(event->pos());
    // popup() returns while the menu is still open, so the menu can't be deleted here and deletes
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

SpellingPanel *VXTextView::spellingPanel() const
{
    // Null until showGuessPanel has made the panel.
    return m_spellingPanel;
}
