#pragma once

// The interface between the engine and an action plug-in: what a plug-in author implements.
//
// A plug-in is a folder "<Name>.vxaction" in "Vermilox" under $XDG_DATA_HOME or under an entry
// of $XDG_DATA_DIRS (ordinary subfolders of it are searched too, but not packages such as other
// plug-ins or the user data package):
//
//   <Name>.vxaction/Contents/Info.plist
//       "CFBundleExecutable"        the file name of the shared library in Contents/Linux
//       "VXActionPluginAPIVersion"  2 (a number or a numeric string); other versions are skipped
//       "VXActionPluginInfo"        { "identifier" = step identifier cleaners use,
//                                     "type" = "class",
//                                     "class" = the name handed to the factory below }
//   <Name>.vxaction/Contents/Linux/<CFBundleExecutable>
//
// The library exports the C factory function
//
//   extern "C" VXActionPlugin *VXCreateActionPlugin(const char *className);
//
// which answers a new object of the named class (UTF-8), or null when the library has no class
// of that name. The engine owns the object and deletes it through its virtual destructor; the
// library is never unloaded. A plug-in is built with the same compiler, Qt and engine headers as
// the engine it plugs into, and links the engine's platform library for the attributed string.
//
// Main thread only: the engine calls a plug-in object from the thread that cleans.

#include "platform/core/attributedstring.h"

#include <QVariantMap>

class EnginePluginManager;

// The interface version this engine loads.
inline constexpr int VXActionPluginCurrentAPIVersion = 2;
// The name of the factory function every plug-in library exports.
inline constexpr const char *VXActionPluginFactoryName = "VXCreateActionPlugin";

class VXActionPlugin
{
public:
    virtual ~VXActionPlugin() = default;

    // Called once, right after creation, with the manager that keeps the object.
    virtual void setEngineParent(EnginePluginManager *manager) { (void)manager; }

    // Called each time a cleaner step with the plug-in's identifier runs: edit the text in
    // place. The parameters are the step's own copy and may be changed; nothing reads a result.
    virtual void performAction(vx::AttributedString &text, QVariantMap &parameters) = 0;
};

extern "C" {
using VXActionPluginFactory = VXActionPlugin *(*)(const char *className);
}
