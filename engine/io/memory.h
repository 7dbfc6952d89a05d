// How the process takes memory from the system. A conversion first touches some tens of
// megabytes, and the first touch of every page costs a fault, which some virtual machines make
// dear (about 10 µs each there: a conversion's 3,800 faults of small pages cost a tenth of its
// time).
#pragma once

namespace halvic {

// Whether the address sanitizer's allocator, which none of the settings below reach, takes the
// place of the C library's.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizerAllocator = true;
#else
inline constexpr bool kSanitizerAllocator = false;
#endif
#else
inline constexpr bool kSanitizerAllocator = false;
#endif

// Sets the allocator up to serve the heap from large pages where the system hands them out on
// request (Linux's transparent huge pages in "madvise" mode or "always"): one fault maps two
// megabytes instead of four kilobytes. Large buffers are then taken from that heap too, and memory
// freed is kept for the next allocation rather than handed back. Where the system has no such
// pages, or another allocator is in use, it changes nothing. To be called first thing in main,
// before any other thread runs.
void UseLargePages();

}  // namespace halvic
