#pragma once

class QObject;
class QWidget;

// What the controller of a sidebar tab offers the sidebar: its view, the text view it works
// on, and word of when its tab opens and closes. The cleaner list, the search pane and the
// regular-expression builder each implement it.
class SidebarTabItemProtocol
{
public:
    virtual ~SidebarTabItemProtocol() = default;

    virtual QWidget *view() = 0;
    // The object the tab works on: a text view, or any object with an invokable
    // applyCleaner(QString) for the cleaner list. Not owned; may be null.
    virtual void setAssociatedTextView(QObject *textView) = 0;
    virtual void tabItemDidActivate() = 0;
    virtual void tabItemDidDeactivate() = 0;
    // Puts the keyboard focus in the tab's search field; false when the tab has none.
    virtual bool setFocusOnSearch(bool focus)
    {
        (void)focus;
        return false;
    }
};
