#include "engine/io/memory.h"

// Before the test for __GLIBC__, which the C library's headers define.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace halvic {

#if defined(__linux__) && defined(__GLIBC__)

namespace {

// A large page on x86-64 and on most arm64 kernels. Where it is larger, the advice still takes
// effect for whatever part of the range is aligned to it.
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
// The heap grown at once and advised: more than a conversion of the usual sizes uses at a time.
constexpr std::size_t kAdvisedHeap = std::size_t{32} << 20;

}  // namespace

void UseLargePages() {
    if (kSanitizerAllocator) return;
    // One arena for every thread: the others would be mapped apart, in small pages. Buffers as
    // large as the advised heap come from the heap, and what is freed stays there to be used
    // again (the heap is given back only once twice its advised size lies free at its end).
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kAdvisedHeap));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kAdvisedHeap));
    // The heap is grown now and that range advised, then freed for what follows to use: a range
    // grown later is mapped apart from an advised one and would not share the advice. The heap
    // has far less free at its end this early, so it surely grows; where the system refuses
    // (a limit on the address space), nothing is advised.
    auto* before = static_cast<char*>(sbrk(0));
    void* volatile grown = std::malloc(kAdvisedHeap - (std::size_t{1} << 20));
    auto* after = static_cast<char*>(sbrk(0));
    auto* const start = static_cast<char*>(grown);
    std::free(grown);
    if (start == nullptr || before == reinterpret_cast<char*>(-1) ||
        after == reinterpret_cast<char*>(-1))
        return;
    // From where the grown block begins: free room at the heap's old end is part of it, and
    // what is allocated next is placed there, below `before`.
    char* const from = std::min(start, before);
    std::uintptr_t begin =
        (reinterpret_cast<std::uintptr_t>(from) + kLargePage - 1) & ~(kLargePage - 1);
    auto end = reinterpret_cast<std::uintptr_t>(after);
    // Advice only: where it is refused, the pages are small, as without it.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

#else

void UseLargePages() {}

#endif

}  // namespace halvic
