#pragma once

// The generation of the SDK a program carries. The suite's main application has the current
// one ("2.2.5"); the menu-bar application and the agent keep the older "2.1.2", which names
// itself so in its requests and records, asks the first settings path ("/spi/v1"), has no
// analytics and no beta checks, and keeps its settings cache by a simpler rule (see
// FLGSettings). Chosen once, before the SDK starts.

enum class FLGSDKVariant { Current, V2_1_2 };

FLGSDKVariant FLGCurrentSDKVariant();
void FLGSetSDKVariant(FLGSDKVariant variant);
// "2.2.5" or "2.1.2".
const char *FLGSDKVersionText();
// "Faultledger Mac SDK/" and the version: the user agent and the records' generator.
const char *FLGSDKGeneratorText();
