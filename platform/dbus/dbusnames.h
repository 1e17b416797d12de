#pragma once

// The fixed names of the suite's session-bus interfaces. Every deliverable and every shell
// script that talks to the suite uses exactly these.
namespace vx::dbus
{

inline constexpr const char *AppleEventsPath = "/com/quillfen/AppleEvents";
inline constexpr const char *AppleEventsInterface = "com.quillfen.AppleEvents";
inline constexpr const char *AppleEventsSendMethod = "Send";

inline constexpr const char *DistributedNotificationsPath
    = "/com/quillfen/DistributedNotifications";
inline constexpr const char *DistributedNotificationsInterface
    = "com.quillfen.DistributedNotifications";
inline constexpr const char *DistributedNotificationsSignal = "Posted";

} // namespace vx::dbus
