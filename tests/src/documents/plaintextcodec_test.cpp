/*
 * Holds one empty test, which passes once the header compiles.
 */
#include "src/documents/plaintextcodec.h"

#include <gtest/gtest.h>

TEST(PlainTextCodec, Placeholder) { }
