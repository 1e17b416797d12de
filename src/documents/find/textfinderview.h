#pragma once

#include "src/documents/find/textsearcher.h"
#include "src/documents/sidebar/sidebartabitemprotocol.h"
#include "widgets/find/textfinderoptionshelper.h"

#include "common/foundation/textfinderparams.h"
#include "platform/core/range.h"

#include <QList>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <memory>

class CollapsibleSplitView;
class FindMenuHelper;
class FindReplaceHandler;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTextDocument;
class QToolButton;
class TextFinderMatchesModel;

// The find and replace pane of the editing windows: searches the text of one text view,
// replaces the current match or all of them (one undo step), lists every match with its line
// in the matches table, and tints matches with temporary highlights that never enter the
// text or its undo history. It is the finder of a document window, the content of the shared
// find window, the sidebar's search tab and the base of the regular-expression builder.
//
// The search text is the associated text view's, or the key edit window's when none is set.
// Failures of find and replace are a beep and nothing else.
class TextFinderView : public QWidget,
                       public SidebarTabItemProtocol,
                       public TextFinderOptionsHelperDelegate
{
    Q_OBJECT
public:
    // The commands of the find menu, as the pane and the menu proxy name them.
    enum Action {
        FindNext,
        FindPrevious,
        Replace,
        ReplaceAndFind,
        ReplaceAndFindPrevious,
        ReplaceAll,
        FindAll,
        TakeFindStringFromSelection,
        TakeFindStringFromFindPasteboard,
        JumpToSelection,
        ClearFindHighlights,
    };

    // The background matches are shown with.
    static QColor highlightColor();
    // The document's text as the searches see it: one character per position, paragraph
    // breaks as line feeds.
    static QString searchableText(const QTextDocument &document);

    explicit TextFinderView(QWidget *parent = nullptr);
    ~TextFinderView() override;

    TextFinderParams &findParams() { return m_findParams; }
    const TextFinderParams &findParams() const { return m_findParams; }

    // The text view searched; null means the key edit window's.
    QTextEdit *associatedTextView() const { return m_associatedTextView; }
    // Also clears the highlights in the text view left.
    void setAssociatedTextView(QObject *textView) override;
    QTextEdit *textObjectToSearchIn() const;

    bool highlightResultsInTarget() const { return m_highlightResultsInTarget; }
    void setHighlightResultsInTarget(bool highlight) { m_highlightResultsInTarget = highlight; }

    // Sidebar tab.
    QWidget *view() override { return this; }
    void tabItemDidActivate() override;
    void tabItemDidDeactivate() override;
    bool setFocusOnSearch(bool focus) override;

    // Runs a command (as the buttons and the find menu do); a command that may not run now
    // (validateAction) runs anyway and fails as it would, with a beep.
    void perform(Action action);
    // Whether the command can run now: a target, a selection or a find text, an editable text.
    bool validateAction(Action action) const;

    void findNext();
    void findPrevious();
    void replace();
    void replaceAndFind();
    void replaceAndFindPrevious();
    void replaceAll();
    void findAll();
    void clearFindHighlights();
    void takeFindStringFromSelection();
    void takeFindStringFromFindPasteboard();
    void jumpToSelection();
    void setFocusOnEditor();
    // Selects the next (forwards) or previous match, wrapping around; false after a beep.
    bool find(bool forwards);

    // The matches of the last find all, their lines and the rows shown for them.
    const QList<vx::Range> &matchesArray() const { return m_matchesArray; }
    QList<vx::Range> lineBreaksArray() const;
    QList<TextSearcher::MatchLine> matchedLineTextArray() const;
    // The row of one match, made when the table asks for it: a find all may list millions.
    TextSearcher::MatchLine matchLineAt(qsizetype row) const;
    bool matchesPaneVisible() const;

    // The find pasteboard shared by the application's processes (a named pasteboard of the
    // user's session: the desktop has no find buffer of its own).
    virtual void readFindStringFromPasteboard();
    virtual void writeFindStringToPasteboard();
    // Adds the current parameters to the find history as a find-only entry.
    virtual void updateHistoryItem();
    virtual void showMatchesPane();
    virtual void hideMatchesPane();

    // Options helper delegate.
    qint64 findType() const override { return m_findParams.searchType(); }
    void setFindType(qint64 type) override;
    bool ignoreCase() const override { return m_findParams.searchIgnoreCase(); }
    void setIgnoreCase(bool ignoreCase) override;
    qint64 granularity() const override { return m_findParams.searchGranularity(); }
    void setGranularity(qint64 granularity) override;
    quint64 regexFlags() const override { return m_findParams.searchRegexFlags(); }
    void setRegexFlags(quint64 flags) override;
    QString findString() const override { return m_findParams.findValue(); }
    void setFindString(const QString &string) override;
    void setReplaceString(const QString &string) override;
    QLineEdit *findField() const override { return m_searchField; }
    QLineEdit *replaceField() const override { return m_replaceField; }
    QWidget *parentWindow() const override { return window(); }

    // The controls, for the owner and for tests.
    QComboBox *typeButton() const { return m_typeButton; }
    QToolButton *optionsButton() const { return m_optionsButton; }
    QLabel *optionsLabel() const { return m_optionsLabel; }
    QTableView *matchesTableView() const { return m_matchesTableView; }
    QMenu *historyMenu() const { return m_historyMenu; }
    QMenu *grepMenu() const { return m_grepMenu; }
    QMenu *insertMenu() const { return m_insertMenu; }
    CollapsibleSplitView *searchBox() const { return m_searchBox; }
    CollapsibleSplitView *findReplaceFields() const { return m_findReplaceFields; }
    TextFinderOptionsHelper *optionsHelper() const { return m_optionsHelper; }
    FindMenuHelper *menuHelper() const { return m_menuHelper; }

    // What the pane last told in its window's status line (the count of a replace all).
    QString lastStatusMessage() const { return m_lastStatus; }

    // The handler for replace all and find all; null when none can be made.
    std::unique_ptr<FindReplaceHandler> createFNRObjectFromParameters() const;

protected:
    // Whether the searches of this pane go into the find history.
    virtual bool recordsHistory() const { return true; }
    // After the user edited the find or the replace field.
    virtual void controlTextDidChange() { }
    // Shows the matches found by find all: highlights them when asked, fills the table,
    // selects the first match and shows the table.
    virtual void processMatchedText();
    // Shows matches found elsewhere (off the GUI thread) in text, the text they were found
    // in, as find all shows its own.
    void showFoundMatches(QList<vx::Range> matches, QString text);
    // Lists no matches any more (the highlights are left to the caller).
    void forgetMatches();
    void addTempAttributesToShowMatches();
    void calculateLinesForMatches();
    // Puts temporary highlights on the target, in place of the pane's earlier ones.
    void setTemporaryHighlights(
        QTextEdit *target, const QList<QTextEdit::ExtraSelection> &highlights);
    // Called when the find text changes, whoever changed it.
    virtual void findValueChanged();
    void tableViewSelectionDidChange();

private:
    void buildInterface();
    // After an option of the parameters changed: store them and show the change.
    void optionDidChange(const char *key);
    void connectInterface();
    void applicationDidBecomeActive();
    void selectAndShow(QTextEdit *target, vx::Range range);
    bool targetIsEditable(QTextEdit *target) const;
    // Tells in the target window's status line how many matches a replace all replaced.
    void showReplacedCount(QTextEdit *target, qsizetype count);

    TextFinderParams m_findParams;
    QPointer<QTextEdit> m_associatedTextView;
    // The text view the pane last highlighted in.
    QPointer<QTextEdit> m_highlightedView;
    QList<vx::Range> m_matchesArray;
    // The text the matches were found in, as their rows show it.
    QString m_matchedText;
    bool m_highlightResultsInTarget = false;
    bool m_readingPasteboard = false;
    QString m_lastStatus;

    QLineEdit *m_searchField = nullptr;
    QLineEdit *m_replaceField = nullptr;
    QComboBox *m_typeButton = nullptr;
    QToolButton *m_optionsButton = nullptr;
    QLabel *m_optionsLabel = nullptr;
    QToolButton *m_historyButton = nullptr;
    QToolButton *m_grepButton = nullptr;
    QToolButton *m_insertSpecialButton = nullptr;
    QMenu *m_historyMenu = nullptr;
    QMenu *m_grepMenu = nullptr;
    QMenu *m_insertMenu = nullptr;
    QMenu *m_optionsMenu = nullptr;
    CollapsibleSplitView *m_searchBox = nullptr;
    CollapsibleSplitView *m_findReplaceFields = nullptr;
    QWidget *m_fieldsPane = nullptr;
    // The height the fields need.
    int m_fieldsHeight = 80;
    QTableView *m_matchesTableView = nullptr;
    TextFinderMatchesModel *m_matchesModel = nullptr;
    TextFinderOptionsHelper *m_optionsHelper = nullptr;
    FindMenuHelper *m_menuHelper = nullptr;
};
