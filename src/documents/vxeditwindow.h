#pragma once

#include <QMainWindow>

#include <functional>

class QProgressBar;
class VXTextView;

// The window of text documents and of the clipboard workspace, through which the rest of the
// application finds the front window's text view. Its owner fills the menus and the bars.
class VXEditWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit VXEditWindow(QWidget *parent = nullptr);

    VXTextView *mainTextView() const { return m_textView; }
    // Shown while a cleaner runs.
    QProgressBar *spinner() const { return m_spinner; }

    bool isClipboardWorkspace() const { return m_isClipboardWorkspace; }
    void setIsClipboardWorkspace(bool workspace) { m_isClipboardWorkspace = workspace; }

    // Asked before the window closes; answering false keeps it open.
    void setCloseHandler(std::function<bool()> handler) { m_closeHandler = std::move(handler); }

    // The edit window that is active, or null.
    static VXEditWindow *keyEditWindow();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    VXTextView *m_textView;
    QProgressBar *m_spinner;
    bool m_isClipboardWorkspace = false;
    std::function<bool()> m_closeHandler;
};
