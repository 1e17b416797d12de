#pragma once

#include "src/documents/checking/textcheckingoptions.h"
#include "src/documents/textview/invisiblecharactermarks.h"

#include "platform/core/attributedstring.h"
#include "platform/core/range.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QProgressBar>
#include <QStringList>
#include <QTextCursor>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FindIndicator;
class QKeyEvent;
class QResizeEvent;
class QProgressDialog;
class QMenu;
class QTimer;
class SlicedCleaningJob;
class SpellingHighlighter;
class SpellingPanel;
class TextRuler;

namespace vx
{
class SpellChecker;
}

// The text view of documents and of the clipboard workspace: where a cleaner meets the user's
// text. Cleaning runs on the selected ranges (several, made with Ctrl held while selecting
// with the mouse) or on the whole text, as one undo step named after the cleaner. Pasted
// plain text comes in with line feeds, files dropped on the view are opened, and invisible
// characters are drawn in the colour of the settings.
//
// Misspelled words are underlined while checking is on, and typing may substitute quotes,
// dashes, links and corrected words (TextCheckingOptions); none of that applies to cleaning,
// pasting or changes made by the program.
//
// Positions are those of the text: each paragraph break is one character.
class VXTextView : public QTextEdit
{
    Q_OBJECT
public:
    // Asked before the view changes text: the ranges and the plain text that would replace
    // each. The view changes nothing when it answers false.
    using ChangeFilter
        = std::function<bool(const QList<vx::Range> &ranges, const QStringList &replacements)>;

    explicit VXTextView(QWidget *parent = nullptr);
    ~VXTextView() override;

    // Cleans the selection, or the whole text when nothing is selected and
    // "AppAllowNoSelection" is set, and selects the result. A long text is cleaned on a worker
    // thread: the view stays live but read-only, with a busy cursor, and a progress window
    // with Cancel beyond the progress delay; the result lands as one undo step when the
    // cleaning ends (cleaningFinished). Asked again while a cleaning runs, it does nothing.
    Q_INVOKABLE void applyCleaner(const QString &token);
    // Texts (the sum of the ranges cleaned) at least this long, in characters, are cleaned on
    // a worker thread; 0 cleans every text there.
    static qsizetype backgroundCleaningLength();
    static void setBackgroundCleaningLength(qsizetype length);
    // How long each turn of the event loop that reads a long plain text, puts a cleaning's
    // changes in, or takes them back or again may take (0: one step of each per turn).
    static int cleaningSliceDuration();
    static void setCleaningSliceDuration(int milliseconds);
    // How long a cleaning on the worker runs before its progress window shows.
    static int cleaningProgressDelay();
    static void setCleaningProgressDelay(int milliseconds);
    bool isCleaning() const { return bool(m_cleaning); }
    // Stops the cleaning that runs before its result lands: the text stays as it was.
    void cancelCleaning();
    // The progress window of the cleaning that runs, once shown; null otherwise.
    QProgressDialog *cleaningProgress() const;
    // Cleans the ranges in one undo step and answers the ranges to select afterwards: where
    // the cleaned pieces now are.
    QList<vx::Range> applyCleanerToRanges(const QString &token, const QList<vx::Range> &ranges);
    // Cleans one range and answers the range the cleaned text occupies (the range unchanged
    // when the change was refused).
    vx::Range applyCleanerToRange(const QString &token, vx::Range range);

    QList<vx::AttributedString> arrayOfStringsFromRanges(const QList<vx::Range> &ranges) const;
    // Puts the i-th string in place of the i-th range (sorted, not overlapping), asking once
    // whether all may change, and gives where the strings are then in `placed`. False when that
    // was refused.
    bool replaceWithAttributedStringArray(const QList<vx::AttributedString> &strings,
        const QList<vx::Range> &ranges, QList<vx::Range> *placed = nullptr);

    // Shows the document (not owned unless its parent is the view).
    void setDocument(QTextDocument *document);

    // The whole text with its attributes.
    vx::AttributedString attributedText() const;
    qsizetype textLength() const;

    bool isRichText() const { return acceptRichText(); }
    void setRichText(bool rich) { setAcceptRichText(rich); }
    // The ruler above the text: used for rich text only, and shown while it is used and
    // visible. Its visibility is the user's choice and outlives a spell of plain text.
    bool usesRuler() const { return m_usesRuler; }
    void setUsesRuler(bool uses);
    bool isRulerVisible() const { return m_rulerVisible; }
    void setRulerVisible(bool visible);
    TextRuler *ruler() const { return m_ruler; }

    // Changes the format of every paragraph the selected ranges touch, as one step of the
    // undo history with that name; the selection stays.
    void changeSelectedParagraphs(
        const QString &actionName, const std::function<void(QTextBlockFormat &)> &change);

    // Switches between rich and plain text: going plain drops every attribute; going rich
    // uses the ruler and shows it when "NewDocShowRuler" is set.
    void toggleRichTextMode();
    // The same as one step of the undo history, named "Make Plain Text" or "Make Rich Text";
    // going plain also gives the text the plain font, in black. The owner's mode follows
    // through `setRich`, now and whenever the step is undone or redone.
    void toggleRichTextModeAsUndoStep(
        const QFont &plainFont, std::function<void(bool rich)> setRich);

    // The selected ranges in text order: one (possibly empty) range, or several.
    QList<vx::Range> selectedRanges() const;
    void setSelectedRanges(const QList<vx::Range> &ranges);

    // Undo and Redo; a long step (a cleaning on the worker) leaves the cursor where it is,
    // which keeps the view from laying out all of the text at once. A long step of a plain
    // text is taken back or done again over several turns of the event loop, with the text
    // read-only meanwhile; Undo and Redo asked for meanwhile wait for it.
    void undo();
    void redo();
    bool isSteppingHistory() const { return bool(m_stepping); }
    // Work outside the view that reads the text over several turns (a save) holds it: the
    // view is read-only until the last hold is released, and a cleaning's result, Undo and
    // Redo wait until then. A long change going in or back (a cleaning's slices, a long
    // undo) is first finished at once, so that the text held is a whole one.
    void holdText();
    void releaseText();
    bool isTextHeld() const { return m_outsideHolds > 0; }
    // What Undo and Redo would do, such as "UPPERCASE" or "Typing"; empty when nothing.
    QString undoActionName() const;
    QString redoActionName() const;

    // Highlights drawn over the text without being part of it (find results): kept beside the
    // multiple selection, never in the text or its undo history.
    void setTemporaryHighlights(const QList<QTextEdit::ExtraSelection> &highlights);
    const QList<QTextEdit::ExtraSelection> &temporaryHighlights() const
    {
        return m_temporaryHighlights;
    }

    // Points the user at a match just found with a short-lived bubble over its text; the text,
    // the selection and the highlights stay as they are.
    void showFindIndicatorForRange(vx::Range range);
    FindIndicator *findIndicator() const { return m_findIndicator; }

    InvisibleCharacterMarks &layoutManager() { return m_layoutManager; }
    void setShowsInvisibleCharacters(bool show);

    // A busy indicator shown while a cleaner runs; not owned, may be null.
    void setProgressIndicator(QProgressBar *indicator) { m_progressIndicator = indicator; }
    void startSpinner();
    void stopSpinner();

    void setChangeFilter(ChangeFilter filter) { m_changeFilter = std::move(filter); }
    bool shouldChangeTextInRanges(const QList<vx::Range> &ranges, const QStringList &replacements);

    // The invisibles colour changed in the settings: take it and draw again.
    void invisiblesColorChanged();

    // Extensions of files a drop opens as documents, and of cleaner files handed to the
    // application; compared exactly, case included.
    static const QStringList &documentExtensions();
    static const QStringList &cleanerExtensions();

    // Spelling and substitutions.
    void setTextCheckingOptions(const TextCheckingOptions &options);
    const TextCheckingOptions &textCheckingOptions() const { return m_textChecking; }
    // The checker of the spelling (by default the one every view shares, with its learned
    // words in the Application Support folder); not owned.
    void setSpellChecker(vx::SpellChecker *checker);
    vx::SpellChecker &spellChecker() const;
    // Checks what is on screen now rather than when idle, and answers the underlined words.
    QList<vx::Range> checkSpellingOfVisibleText();
    QList<vx::Range> misspelledRanges() const;
    // Puts the replacement in place of the word as one undo step, "Spelling Change".
    void replaceWord(vx::Range word, const QString &replacement);
    // Opens the "Spelling" window on the next misspelled word.
    Q_INVOKABLE void showGuessPanel();
    SpellingPanel *spellingPanel() const;
    // The context menu at a point of the viewport: the guesses for a misspelled word there,
    // "Ignore Spelling" and "Learn Spelling", then the standard items. The caller owns it.
    QMenu *createContextMenu(const QPoint &position);
    // Cuts the selection; with smart copy and paste a word cut from between two others takes
    // one of the spaces around it along.
    void cut();

signals:
    // Sent once after each change the view makes itself (cleaning, switching rich and plain).
    void didChangeText();
    // The ruler came into use or out of it, or was shown or hidden.
    void rulerChanged();
    // A cleaning on the worker began: its result goes in over many turns of the event loop,
    // once no one holds the text (holdText).
    void cleaningStarted();
    // A cleaning on the worker ended: with its result in the text, or without any change
    // (cancelled, refused, or the text changed meanwhile).
    void cleaningFinished(bool applied);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Shows the ruler above the text, or hides it, as its settings say.
    void placeRuler();
    // The substitutions of typing: a quote or dash in place of what was typed (true when
    // the key was handled), and what follows a word separator.
    bool substituteTypedCharacter(const QString &typed);
    void wordSeparatorTyped(qsizetype separatorPosition);
    void correctWordBefore(qsizetype end);
    void linkWordBefore(qsizetype end);
    QChar characterAt(qsizetype position) const;
    void replaceRange(vx::Range range, const vx::AttributedString &text);
    // Puts the i-th string in place of the i-th range, from the last to the first, as one edit,
    // breaking a paragraph it makes too long to lay out at each key (DisplayBreaks); where the
    // strings are then.
    QList<vx::Range> replaceRanges(
        const QList<vx::AttributedString> &strings, const QList<vx::Range> &ranges);
    void insertMimeDataWithLineFeeds(const QMimeData *source);
    // Puts the pictures the data brings (image data, picture files) in at the caret as one
    // step, or, in plain text, says why it takes none; false when the data brings none. Files
    // no text takes (pipes, devices, huge files) are refused with the reason.
    bool insertPictures(const QMimeData *source);
    // The RTFD a window of the suite offers, else the RTF the data offers, read; nothing when
    // it offers neither, or Qt's own rich text. The pictures it refers to that it does not hold
    // go into *leftOutPictures.
    std::optional<vx::AttributedString> pastedRtf(
        const QMimeData *source, QStringList *leftOutPictures = nullptr) const;
    // Says once, after the paste or drop, which pictures the pasted text left out.
    void tellPicturesLeftOut(const QStringList &names);
    void followDocument();
    void updateExtraSelections();
    QList<vx::Range> normalizedRanges(QList<vx::Range> ranges) const;
    // The file of a drop to open, or an empty string to leave the drop to QTextEdit.
    QString fileToOpen(const QStringList &files, Qt::KeyboardModifiers modifiers) const;

    struct HistoryStepping;
    void startBackgroundCleaning(const QString &token, const QList<vx::Range> &ranges);
    void readCleanedText(const std::shared_ptr<SlicedCleaningJob> &job);
    void startCleaningWorker(const std::shared_ptr<SlicedCleaningJob> &job);
    void cleaningDone(const std::shared_ptr<SlicedCleaningJob> &job);
    // Puts the next slice of a long cleaning's changes in, as part of its one undo step.
    void applyCleaningSlice(const std::shared_ptr<SlicedCleaningJob> &job);
    void cleaningApplied(const std::shared_ptr<SlicedCleaningJob> &job);
    void endCleaning(std::shared_ptr<SlicedCleaningJob> job, bool applied);
    // Selects the ranges with the cursor at the start of the last one, which needs no layout
    // of the text after it.
    void selectRangesFromStart(const QList<vx::Range> &ranges);
    void undoOrRedo(bool undo);
    void stepHistory(std::shared_ptr<HistoryStepping> stepping);
    void takeWaitingHistory();
    // Read-only for the view's own long work, then as it was once the last hold ends.
    void hold();
    void release();
    bool isReadOnlyUnheld() const;
    // Puts in, or takes back, the rest of a long change at once.
    void finishChangingText();
    // Qt lays a rich text out as each change goes in, and all of it again once a long change
    // ends: a long change of a rich text goes in, out or back in with the layout paused, and
    // is laid out once after, a step at a time.
    void pauseLayout();
    void resumeLayout();

    // Qt's text edit reckons the height of a rich text it lays out a step at a time in whole
    // points times a hundred: past 21 million points (some forty megabytes of text in a narrow
    // window) the figure overflows, the scroll bar goes, the text is laid out anew for the wider
    // view, the bar comes back, and so on for ever. Such a tall text gets its scroll range from
    // the view, reckoned in fractions, with its scroll bar always shown; any other, Qt's.
    void documentSizeChanged(const QSizeF &laidOut);
    void adjustTallScrollRange();

    // A key that takes the cursor to the end of a rich text Qt has not laid out that far
    // would lay out all the rest at once, for seconds in a long text: it waits, with the keys
    // after it, while the layout goes on a step per turn of the event loop, and goes through
    // once the layout is done (or stops moving on). True when the key waits.
    bool waitsForLayout(QKeyEvent *event);
    void takeKeysWaitingForLayout();

    InvisibleCharacterMarks m_layoutManager;
    std::vector<std::unique_ptr<QKeyEvent>> m_keysWaitingForLayout;
    QTimer *m_layoutWait = nullptr;
    QMetaObject::Connection m_sizeConnection;
    QMetaObject::Connection m_layoutConnection;
    // What Qt's layout has laid out of the text so far, and whether the text is that tall.
    QSizeF m_laidOutSize;
    bool m_tall = false;
    int m_layoutWaitFrom = -1;
    int m_layoutWaitTurnsStill = 0;
    std::shared_ptr<SlicedCleaningJob> m_cleaning;
    // The long steps of the undo history (cleanings on the worker), by the number of Qt's undo
    // commands once each is done: the number before it, and whether it is made of slices, each
    // one of Qt's steps.
    struct LongStep {
        int before = 0;
        bool sliced = false;
    };
    QMap<int, LongStep> m_longSteps;
    // A sliced long step being taken back (undo) or done again, towards Qt's count `target`.
    struct HistoryStepping {
        bool undo = true;
        int target = 0;
        int steps = 0;
        QTextCursor still;
    };
    std::shared_ptr<HistoryStepping> m_stepping;
    class LayoutPause;
    std::unique_ptr<LayoutPause> m_layoutPause;
    // Undo (true) and Redo (false) asked for while a long step went in, out or back in.
    QList<bool> m_waitingHistory;
    int m_holds = 0;
    int m_outsideHolds = 0;
    bool m_readOnlyBeforeHolds = false;
    // A cleaning whose result came while the text was held.
    bool m_cleaningWaits = false;
    QPointer<QProgressBar> m_progressIndicator;
    ChangeFilter m_changeFilter;
    // Selected ranges besides the cursor's.
    QList<vx::Range> m_extraRanges;
    QList<QTextEdit::ExtraSelection> m_temporaryHighlights;
    bool m_keepExtraRanges = false;
    int m_invisiblesObserver = 0;
    QMetaObject::Connection m_documentConnection;
    QMetaObject::Connection m_accessibleConnection;
    TextRuler *m_ruler;
    bool m_usesRuler = false;
    bool m_rulerVisible = false;
    TextCheckingOptions m_textChecking;
    SpellingHighlighter *m_spelling;
    QPointer<vx::SpellChecker> m_spellChecker;
    QPointer<SpellingPanel> m_spellingPanel;
    FindIndicator *m_findIndicator;
};
