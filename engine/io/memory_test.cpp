#include "engine/io/memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace halvic {
namespace {

#if defined(__linux__) && defined(__GLIBC__)

// Whether the system hands out large pages on request: its mode is "madvise" or "always".
bool LargePagesOffered() {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text((std::istreambuf_iterator<char>(mode)), std::istreambuf_iterator<char>());
    return text.find("[madvise]") != std::string::npos ||
           text.find("[always]") != std::string::npos;
}

// The flags of the mapping that holds `address`, as /proc/self/smaps lists them ("rd wr mr hg").
std::string MappingFlags(const void* address) {
    auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= at && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8) + " ";
        }
    }
    return "";
}

// Exits with 0 when a buffer as large as a part of the input and one as large as a grown table
// index, each allocated on two threads, lie in advised memory after UseLargePages.
[[noreturn]] void AllocateAndExit() {
    UseLargePages();
    bool advised = true;
    for (std::size_t size : {std::size_t{2} << 20, std::size_t{4} << 20}) {
        std::unique_ptr<char[]> main(new char[size]);
        std::unique_ptr<char[]> other;
        std::thread([&] { other.reset(new char[size]); }).join();
        std::memset(main.get(), 1, size);
        std::memset(other.get(), 1, size);
        // Their ends: the heap's first pages, up to the first large page's boundary, stay small.
        advised = advised &&
                  MappingFlags(main.get() + size - 1).find(" hg ") != std::string::npos &&
                  MappingFlags(other.get() + size - 1).find(" hg ") != std::string::npos;
    }
    std::_Exit(advised ? 0 : 1);
}

// Run in a child process of its own: the allocator's settings are the process's, and they are
// made at its start, before the heap has grown (a child forked from the test program would
// inherit a heap that earlier tests left with room to spare).
TEST(UseLargePagesTest, LargeBuffersOfEveryThreadLieInAdvisedMemory) {
    if (kSanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator is not the C library's";
    if (!LargePagesOffered()) GTEST_SKIP() << "no transparent huge pages on this system";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AllocateAndExit(), ::testing::ExitedWithCode(0), "");
}

#endif

}  // namespace
}  // namespace halvic
