#pragma once

class QAction;

#include "model/step.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QToolButton;
class StepEditor;
class StepBox;
class QMenu;
class StepBoxView;

// What a step box asks of the step editor that shows it. Every operation has a default that
// does nothing, so a delegate answers only what it cares about.
class StepBoxDelegate
{
public:
    virtual ~StepBoxDelegate() = default;
    virtual bool isSelected(const StepBox *) const { return false; }
    virtual void remove(StepBoxView *) { }
    virtual QStringList subroutineList() const { return {}; }
    // 0: a change was made.
    virtual void updateChangeCount(int) { }
    virtual void recalculateLayout() { }
    // Commands on the selected steps that a box's context menu offers below its own item.
    virtual QList<QAction *> stepMenuActions() { return {}; }
};

// The view of a step box: a rounded frame with a title bar (enable switch, disclosure
// triangle, title, note mark, remove button) over the step's editor, and a resize grip.
class StepBoxView : public QWidget
{
    Q_OBJECT
public:
    explicit StepBoxView(QWidget *parent = nullptr);

    StepBox *controller() const { return m_controller; }
    void setController(StepBox *controller) { m_controller = controller; }

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    double borderWidth() const { return m_borderWidth; }
    double borderRadius() const { return m_borderRadius; }
    static QColor borderColor();
    QColor backgroundColor() const;
    QString title() const;

    // In the parent's coordinates: the title strip without its right 22 points, and the 22 x 22
    // grip square at the lower right.
    QRect dragFrame() const;
    QRect resizeFrame() const;

    // The box's context menu: the step editor's commands, led by the box's own Disable or
    // Enable when the editor offers none.
    void fillContextMenu(QMenu *menu);

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<StepBox> m_controller;
    bool m_selected = false;
    double m_borderWidth = 1.0;
    double m_borderRadius = 5.0;
};

// A step box: owns the step's editor, keeps the step's box states (enabled, collapsed, note,
// user size) in the step, and marks the cleaner changed when a parameter the step held when
// the box was made changes, or when the step is enabled, disabled, collapsed or expanded.
class StepBox : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the editor, which must not be null.
    StepBox(StepEditor *editor, const StepPtr &atom, QObject *parent = nullptr);
    ~StepBox() override;

    StepBoxView *view();

    const StepPtr &atom() const { return m_atom; }
    StepEditor *actionController() const { return m_actionController; }
    QString identifier() const { return m_atom->identifier(); }
    QVariantMap parameters() const { return m_atom->parameters(); }
    bool enabled() const { return m_atom->enabled(); }
    bool collapsed() const { return m_atom->collapsed(); }
    QString userNote() const { return m_atom->userNote(); }
    double userSize() const { return m_atom->userSize(); }

    void setEnabled(bool enabled);
    void setCollapsed(bool collapsed);
    void setUserNote(const QString &note);
    bool hasNote() const { return !userNote().isEmpty(); }
    void setUserSize(double size);
    void adjustSize(double delta) { setUserSize(userSize() + delta); }
    void toggleEnabled() { setEnabled(!enabled()); }
    void toggleCollapse() { setCollapsed(!collapsed()); }

    bool isStartConditional() const;
    bool isEndConditional() const;
    // A step with nothing to show below its title bar.
    bool cannotCollapse() const;

    bool selected() const;
    void remove();
    QStringList subroutineList() const;
    void titleChangedNotification();
    QString title() const { return m_title; }
    void markDirty();

    StepBoxDelegate *delegate() const { return m_delegate; }
    void setDelegate(StepBoxDelegate *delegate) { m_delegate = delegate; }
    bool resizeable() const { return m_resizeable; }
    void setResizeable(bool resizeable);

    double defaultActionHeight() const { return m_defaultActionHeight; }
    double extraSpace() const { return m_extraSpace; }
    double minimumHeight() const { return m_defaultActionHeight + m_extraSpace; }
    double titleHeight() const;
    QWidget *resizeIndicatorView() const { return m_resizeIndicatorView; }

    // Places the title bar, the editor and the grip for the view's present size.
    void layoutChrome();

    static constexpr int CollapsedHeight = 30;
    static constexpr int TitleBarHeight = 27;

signals:
    void titleChanged(const QString &title);

private:
    void awakeFromNib();
    void resetSize();
    void updateEnabledState();
    void updateCollapsedState();
    void atomChanged(const QString &key);

    StepPtr m_atom;
    StepEditor *m_actionController = nullptr;
    QPointer<StepBoxView> m_view;
    QWidget *m_actionView = nullptr;
    QWidget *m_replaceMe = nullptr;
    QToolButton *m_enabledButton = nullptr;
    QToolButton *m_discloseButton = nullptr;
    QLabel *m_infoButton = nullptr;
    QLabel *m_titleView = nullptr;
    QToolButton *m_removeButton = nullptr;
    QWidget *m_resizeIndicatorView = nullptr;
    StepBoxDelegate *m_delegate = nullptr;
    QStringList m_observingKeys;
    QVariantMap m_observedValues;
    QString m_title;
    double m_extraSpace = 0;
    double m_defaultActionHeight = 0;
    bool m_resizeable = false;
    bool m_lastEnabled = true;
    bool m_lastCollapsed = false;
};
