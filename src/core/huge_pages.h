#pragma once
// A big matrix that the loaders write once, on all cores: in 2 MB pages its first touch
// costs one page fault per 2 MB instead of one per 4 kB. Only a hint; the kernel may
// decline it.

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

inline void ask_for_huge_pages(void* memory, std::size_t bytes)
{
    constexpr std::uintptr_t huge = 2u << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(memory) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(huge - 1);
    if (memory && end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Gives the whole pages within [memory, memory + bytes) back to the kernel: they read as zero
// when touched again. For parts of a buffer that will not be used.
inline void release_pages(void* memory, std::size_t bytes)
{
    constexpr std::uintptr_t page = 4096;
    const auto begin = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(page - 1);
    if (memory && end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}
