#pragma once

// Registers the cleaner editor's pane classes by the names "CustomizeEditor.plist" gives them.
void installCustomizePanes();
