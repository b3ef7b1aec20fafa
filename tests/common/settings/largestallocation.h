#pragma once

#include <atomic>
#include <cstddef>

// The largest block asked of malloc while watched: QDataStream makes room for
// every element a list names before it reads one. A sanitizer brings its own
// malloc, and its own check of huge requests. Included by one source file of
// a test program, which then owns malloc.
#if defined(__SANITIZE_ADDRESS__)
#define KY_WATCHES_ALLOCATIONS 0
#else
#define KY_WATCHES_ALLOCATIONS 1
namespace largestallocation {
inline std::atomic<bool> watching{ false };
inline std::atomic<size_t> largest{ 0 };
} // namespace largestallocation
extern "C" void *__libc_malloc(size_t size) noexcept;
extern "C" void *malloc(size_t size) noexcept
{
    using namespace largestallocation;
    if (watching.load(std::memory_order_relaxed)) {
        size_t seen = largest.load(std::memory_order_relaxed);
        while (size > seen && !largest.compare_exchange_weak(seen, size)) { }
    }
    return __libc_malloc(size);
}
#endif

// Watches from its making to its end; 0 where nothing is watched.
class LargestAllocation
{
public:
    LargestAllocation()
    {
#if KY_WATCHES_ALLOCATIONS
        largestallocation::largest = 0;
        largestallocation::watching = true;
#endif
    }
    ~LargestAllocation()
    {
#if KY_WATCHES_ALLOCATIONS
        largestallocation::watching = false;
#endif
    }
    LargestAllocation(const LargestAllocation &) = delete;
    LargestAllocation &operator=(const LargestAllocation &) = delete;
    size_t bytes() const
    {
#if KY_WATCHES_ALLOCATIONS
        return largestallocation::largest;
#else
        return 0;
#endif
    }
};
