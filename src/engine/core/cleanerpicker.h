#pragma once

#include <QString>

#include <functional>
#include <memory>

// The keyboard-driven pick-a-cleaner window, as the commands that ask the user for a cleaner
// see it. The application shell supplies the window through a factory; a process without one
// (a test, or a build without windows) cannot pick, and callers must say so.
class CleanerPicker
{
public:
    // The modal result of a run in which the user chose a cleaner.
    static constexpr int ChoseCleaner = 1;

    virtual ~CleanerPicker() = default;

    // The group and window frame last saved under the picker's name.
    virtual void restorePickerInfo() = 0;
    virtual void savePickerInfo() = 0;
    // The group to show.
    virtual void setSelectedListName(const QString &name) = 0;
    // Brings the window to the front (remembering which application was in front and giving
    // it the focus back afterwards), runs it modally and orders it out; the modal result.
    virtual int runModal() = 0;
    // The token of the chosen cleaner after a run that returned ChoseCleaner.
    virtual QString selectedCleaner() const = 0;

    using Factory = std::function<std::unique_ptr<CleanerPicker>()>;
    static void setFactory(Factory factory);
    // A new picker, or null when no factory is installed.
    static std::unique_ptr<CleanerPicker> create();
};
