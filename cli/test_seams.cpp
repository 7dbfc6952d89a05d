// For testing only: linked into seamed/halvic (target halvic-seamed), the test variant of
// halvic, and never into the halvic that is installed and packaged. Before main() it reads two
// variables of the environment and sets the engine's test seams, so that the end-to-end tests
// (tests/failure_test.cpp) reach faults that a healthy system seldom shows:
//   HALVIC_TEST_THREAD_STARTS=N   the first N thread starts succeed, every later one is refused
//   HALVIC_TEST_TRUNCATE_INPUT=N  a regular input is cut to N bytes once N bytes have been read
// A value that is not a whole number is ignored.
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "engine/io/file.h"
#include "engine/io/threads.h"

namespace {

bool WholeNumber(const char* name, std::uint64_t& value) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    if (*end != '\0') return false;
    value = parsed;
    return true;
}

// Set while the program's statics are made: main() and everything it calls see the seams set.
class CEnvironmentSeams {
  public:
    CEnvironmentSeams() {
        std::uint64_t value = 0;
        if (WholeNumber("HALVIC_TEST_THREAD_STARTS", value)) {
            halvic::SetThreadStartsAllowedForTesting(value > LONG_MAX ? LONG_MAX
                                                                      : static_cast<long>(value));
        }
        if (WholeNumber("HALVIC_TEST_TRUNCATE_INPUT", value)) halvic::CutInputsForTesting(value);
    }
} g_environmentSeams;

}  // namespace
