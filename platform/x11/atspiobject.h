#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include <functional>

namespace vx
{

// One accessible object of another application, reached over the accessibility (AT-SPI)
// bus. Every query is a synchronous call to that application with a short time-out; a call
// that fails answers the empty value (null object, empty list, -1, false), never throws.
// Main thread only.
class AtspiObject
{
public:
    // The roles the suite looks for (values of the AT-SPI role enumeration).
    enum Role {
        UnknownRole = -1,
        ApplicationRole = 75,
        DialogRole = 16,
        DocumentWebRole = 95,
        EntryRole = 79,
        FrameRole = 23,
        MenuRole = 33,
        MenuBarRole = 34,
        MenuItemRole = 35,
        PopupMenuRole = 41,
        TextRole = 61,
        WindowRole = 69,
    };

    AtspiObject() = default;
    AtspiObject(const AtspiObject &other);
    AtspiObject(AtspiObject &&other) noexcept;
    AtspiObject &operator=(AtspiObject other) noexcept;
    ~AtspiObject();

    // Connects to the accessibility bus once; false when there is none, or its registry does
    // not answer.
    static bool busAvailable();
    // The accessible application of the process; null when it exposes none.
    static AtspiObject applicationWithProcessId(qint64 processId);

    // The object that has the keyboard focus in the application whose window is active; null
    // when no application shows an active window with a focused object.
    static AtspiObject focusedObject();
    // The object that has the keyboard focus in the process's application (in its active
    // window, else in any of its windows); null when it has none or exposes nothing.
    static AtspiObject focusedObjectOfProcess(qint64 processId);

    bool isNull() const { return m_object == nullptr; }
    int role() const;
    QString name() const;
    QList<AtspiObject> children() const;
    // The object that contains this one (an application's is the desktop); null when there is
    // none or the application is gone.
    AtspiObject parent() const;
    // This object, else its nearest ancestor, whose role is the application's; null when
    // there is none (the application quit).
    AtspiObject application() const;
    // This object, else its nearest ancestor, that is a top-level window (frame, dialog,
    // window); null when there is none.
    AtspiObject window() const;
    // -1 when the process cannot be had (the application quit).
    qint64 processId() const;
    // The name the system gives the object's process; empty when there is none.
    QString processName() const;
    // Enabled and sensitive.
    bool isEnabled() const;
    // The window currently active among its application's windows.
    bool isActive() const;
    bool isFocused() const;
    bool isShowing() const;
    // A list, table or tree whose rows come and go as they are shown.
    bool managesDescendants() const;
    // Focused, and a text area, a text field or a web document: where typed text goes.
    bool isEditableTextArea() const;

    // The object's value: its number (Double) when it holds one (a spin box, a slider), else
    // its text (String) when it holds text; invalid when it has neither or the read fails.
    QVariant value() const;
    // Writes the value in the kind of the current one: the new value's text into a text that
    // the user may edit, its number into a numeric value. False, with the reason logged, when
    // it cannot be written (no value, read-only, not a number for a numeric value, the
    // current value unreadable, the application refused).
    bool setValue(const QVariant &value) const;
    // The names of the attributes the application's toolkit gives the object, sorted.
    QStringList attributeNames() const;
    // One of those attributes; empty when the object has no such attribute.
    QString attribute(const QString &name) const;

    QStringList actionNames() const;
    // The key binding of its first action, as the toolkit writes it (for example "Ctrl+C",
    // "<Control>c" or "_C;;<Primary>c"); empty when there is none.
    QString keyBinding() const;
    // Does the press action ("press", "click", "activate", "toggle"), else the first one,
    // and waits for the application to answer while this process keeps handling its events.
    bool press() const;

    // The first object, breadth first, within `maxDepth` levels below this one, for which the
    // test holds; null when none.
    AtspiObject findDescendant(
        const std::function<bool(const AtspiObject &)> &test, int maxDepth) const;

private:
    explicit AtspiObject(void *object); // takes over one reference
    void *m_object = nullptr; // AtspiObject*
};

} // namespace vx
