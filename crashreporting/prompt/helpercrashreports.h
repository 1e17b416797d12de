#pragma once

// Starts crash reports in a helper program of the suite (the menu-bar application, the agent):
// they follow the suite's switch (off until the user turns it on), and with a report server that
// wants the user asked, ask through the suite's alerts.
void startHelperCrashReports();
