#pragma once

#include "src/documents/find/textfinderview.h"

#include <QObject>
#include <QWidget>

class QMenu;
class VXEditWindow;

// Gives a document window its find pane, docked below the text and hidden until asked for,
// unless it has a finder already. Answers the window's finder.
TextFinderView *installDocumentFindPane(VXEditWindow *window);

// The shared floating find window: one find pane that searches the key edit window's text.
class TextFinderPanel : public QWidget
{
    Q_OBJECT
public:
    // Made once, on first use.
    static TextFinderPanel &shared();

    TextFinderView *finder() const { return m_finder; }
    void showFindPanel();
    QTextEdit *textObjectToSearchIn() const { return m_finder->textObjectToSearchIn(); }

    // The defaults key the window's frame is kept under.
    static QString frameAutosaveKey();

private:
    TextFinderPanel();
    TextFinderView *m_finder;
};

// The target of the find menu's commands: it sends each to the finder of the key edit
// window, or to the shared find window's finder when the key window is no edit window.
class NewTextFinderProxy : public QObject
{
    Q_OBJECT
public:
    static NewTextFinderProxy &shared();

    // The finder the commands go to.
    TextFinderView *finderObject() const;
    // The document window the find commands and the shared find window work on: the key
    // window when it is an edit window, else the edit window that was key last (while the find
    // window itself is key, the document behind it). Null when none is open.
    static VXEditWindow *mainEditWindow();
    // The key window's focused text view, when that is a VXTextView.
    QTextEdit *textObjectToSearchIn() const;

    void perform(TextFinderView::Action action);
    bool validateAction(TextFinderView::Action action) const;
    void findNext() { perform(TextFinderView::FindNext); }
    void findPrevious() { perform(TextFinderView::FindPrevious); }
    void replace() { perform(TextFinderView::Replace); }
    void replaceAndFind() { perform(TextFinderView::ReplaceAndFind); }
    void replaceAndFindPrevious() { perform(TextFinderView::ReplaceAndFindPrevious); }
    void replaceAll() { perform(TextFinderView::ReplaceAll); }
    void takeFindStringFromSelection() { perform(TextFinderView::TakeFindStringFromSelection); }
    void takeFindStringFromFindClipboard()
    {
        perform(TextFinderView::TakeFindStringFromFindPasteboard);
    }
    void jumpToSelection() { perform(TextFinderView::JumpToSelection); }
    void showFindPanel();
    // Brings the key window's own find pane into view with the focus in its find field, or
    // shows the shared find window when the key window has no pane.
    void showFindInterface();

    // Adds the Find sub-menu of an Edit menu, its items sent through the proxy and enabled
    // as the finder allows.
    QMenu *addFindMenu(QMenu *editMenu);

protected:
    // Notes each edit window that becomes key.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    NewTextFinderProxy();
};
