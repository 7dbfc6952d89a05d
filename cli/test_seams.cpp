// For testing only: linked into seamed/halvic (target halvic-seamed), the test variant of
// halvic, and never into the halvic that is installed and packaged. Before main() it reads
// variables of the environment and sets the engine's test seams, so that the end-to-end tests
// (tests/failure_test.cpp, tests/windows_test.cpp, tests/wine/) reach faults that a healthy system
// seldom shows:
//   HALVIC_TEST_THREAD_STARTS=N   the first N thread starts succeed, every later one is refused
//   HALVIC_TEST_TRUNCATE_INPUT=N  a regular input is cut to N bytes once N bytes have been read
//   HALVIC_TEST_KILL_AT_COMMIT_STEP=N  the program ends at once, as a kill ends it, before the
//                                 Nth step of its commit (counted from 1, every step of every
//                                 file: ECommitStep); on Windows its exit status is then 9
// A value that is not a whole number is ignored.
#ifdef _WIN32
#include <windows.h>
#endif

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/io/file.h"
#include "engine/io/threads.h"
#include "engine/set/output_set.h"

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

// Ends the program at once, as a kill does: no handler runs and nothing is cleaned up.
[[noreturn]] void Killed() {
#ifdef _WIN32
    ::TerminateProcess(::GetCurrentProcess(), 9);
#else
    std::raise(SIGKILL);
#endif
    std::abort();  // not reached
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
        if (WholeNumber("HALVIC_TEST_KILL_AT_COMMIT_STEP", value)) {
            halvic::SetCommitHookForTesting(
                [steps = std::uint64_t{0}, value](halvic::ECommitStep, std::size_t) mutable {
                    if (++steps == value) Killed();
                    return std::string();
                });
        }
    }
} g_environmentSeams;

}  // namespace
