#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

namespace vx
{
class UserDefaults;
}

// A view controller for one pane of a window that swaps panes: it makes its view on first use,
// remembers the view's size under its autosave name, and hears when its window shows it
// (switchInView) and leaves it (switchOutView, also when the window stops being active, so a
// pane commits its edits there).
class PaneController : public QObject
{
    Q_OBJECT
public:
    // The interface name becomes the autosave name.
    explicit PaneController(const QString &nibName = {}, QObject *parent = nullptr);
    // The view goes with its controller unless a window has taken it.
    ~PaneController() override;

    // Made by loadView() the first time it is asked for; null when the pane has no view.
    QWidget *view();
    bool isViewLoaded() const { return m_viewLoaded; }
    QString nibName() const { return m_nibName; }

    QString autoSaveName() const { return m_autoSaveName; }
    void setAutoSaveName(const QString &name) { m_autoSaveName = name; }
    // The defaults key of the remembered size: the autosave name followed by "Size".
    QString frameSizeKey() const;

    // The window that hosts the pane; nothing in the base.
    virtual void attachedToWindowNotification(QWidget *window);
    // The size stored under frameSizeKey(), else the view's present size.
    QSize loadFrameSize();
    void saveFrameSize();
    // After the view has become the window's content, and before it leaves it.
    virtual void switchInView() { }
    virtual void switchOutView() { }

    // Puts the view into the container at (0, 0) with the container's size, one point wider
    // when adjust is set, and keeps it following the container's size.
    static void placeView(QWidget *view, QWidget *container, bool adjust = false);

    // The standard defaults unless set (tests use their own domain). Not owned.
    vx::UserDefaults &defaults() const;
    void setDefaults(vx::UserDefaults *defaults) { m_defaults = defaults; }

    // "{width, height}" and back; an empty size for text that is no size.
    static QString stringFromSize(const QSize &size);
    static QSize sizeFromString(const QString &text);

protected:
    // Makes the pane's view (the caller owns it through this controller); null for none.
    virtual QWidget *loadView() { return nullptr; }
    // Once, right after loadView() gave a view.
    virtual void viewDidLoad() { }

private:
    QString m_nibName;
    QString m_autoSaveName;
    QPointer<QWidget> m_view;
    bool m_viewLoaded = false;
    vx::UserDefaults *m_defaults = nullptr;
};
