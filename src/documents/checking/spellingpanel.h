#pragma once

#include "platform/core/range.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class VXTextView;

// The "Spelling" window of a text view: finds the next misspelled word from the cursor
// (wrapping round), selects it in the view and offers the dictionary's guesses. Change puts
// the guess (or what the user typed) in place of the word, Find Next goes on, Ignore accepts
// the word for this session, Learn adds it to the personal word list. Not modal.
class SpellingPanel : public QDialog
{
    Q_OBJECT
public:
    explicit SpellingPanel(VXTextView *view);

    // Looks for the next misspelled word after the selection.
    void findNext();
    void change();
    void ignore();
    void learn();

    // The word found and selected; empty when there is none.
    QString currentWord() const { return m_word; }
    QString statusText() const;

private:
    void showWord(vx::Range range);
    void showStatus(const QString &text);
    bool selectionIsCurrentWord() const;

    QPointer<VXTextView> m_view;
    QLabel *m_status;
    QLineEdit *m_guessField;
    QListWidget *m_guessList;
    QPushButton *m_changeButton;
    QPushButton *m_findNextButton;
    QPushButton *m_ignoreButton;
    QPushButton *m_learnButton;
    QString m_word;
    vx::Range m_range;
};
