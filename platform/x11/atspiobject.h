#pragma once

#include <QList>
#include <QString>
#include <QStringList>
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
        FrameRole = 23,
        MenuRole = 33,
        MenuBarRole = 34,
        MenuItemRole = 35,
        PopupMenuRole = 41,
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

    bool isNull() const { return m_object == nullptr; }
    int role() const;
    QString name() const;
    QList<AtspiObject> children() const;
    qint64 processId() const;
    // Enabled and sensitive.
    bool isEnabled() const;
    // The window currently active among its application's windows.
    bool isActive() const;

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
