#include "tests/src/documents/documents_test_support.h"

// Every test of the program runs with the engine started.
static ::testing::Environment *const engineEnvironment
    = ::testing::AddGlobalTestEnvironment(new documents_test::EngineEnvironment);
