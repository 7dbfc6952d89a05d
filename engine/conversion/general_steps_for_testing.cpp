// For testing only: linked into the unit tests, never into a shipped program, which therefore
// cannot take the general steps. When the test program's environment holds
// HALVIC_TEST_GENERAL_STEPS=1 (the second ctest run of the conversion tests, unit.general_steps),
// every conversion of the run reads every group in the plain loop with the general steps of the
// tag reader and the decoders: the tests that compare a conversion's bytes with the plain
// reference's and with the bundled example's expected files then hold the general steps too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/conversion/join.h"

namespace halvic {

void SetGeneralStepsForTesting(bool on) {
    g_bGeneralStepsForTesting.store(on);
}

namespace {

class CGeneralStepsEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { SetGeneralStepsForTesting(true); }
    void TearDown() override { SetGeneralStepsForTesting(false); }
};

// Registered while the program's statics are made, before main() runs the tests.
const bool kRegistered = [] {
    const char* on = std::getenv("HALVIC_TEST_GENERAL_STEPS");
    if (on != nullptr && std::strcmp(on, "1") == 0)
        ::testing::AddGlobalTestEnvironment(new CGeneralStepsEnvironment);
    return true;
}();

}  // namespace

}  // namespace halvic
