/*
 * Holds the process-wide SDK generation in one atomic, so that any thread may read it, and derives
 * both version texts from it; whatever is not V2_1_2 reads as 2.2.5.
 */
#include "crashreporting/flgvariant.h"

#include <atomic>

namespace
{

std::atomic<FLGSDKVariant> variant { FLGSDKVariant::Current };

} // namespace

FLGSDKVariant FLGCurrentSDKVariant()
{
    return variant.load();
}

void FLGSetSDKVariant(FLGSDKVariant value)
{
    variant = value;
}

const char *FLGSDKVersionText()
{
    return variant.load() == FLGSDKVariant::V2_1_2 ? "2.1.2" : "2.2.5";
}

const char *FLGSDKGeneratorText()
{
    return variant.load() == FLGSDKVariant::V2_1_2 ? "Faultledger Mac SDK/2.1.2"
                                                   : "Faultledger Mac SDK/2.2.5";
}
