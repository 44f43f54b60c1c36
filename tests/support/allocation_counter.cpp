/*
 * Replaces the global operator new and delete so that allocations made through them pass
 * noteAllocation(), which adds one to a shared atomic count while the counting flag is set. Memory
 * comes from malloc or aligned_alloc, and free() takes back either, so the delete forms need no
 * bookkeeping. A test brackets its work with startCounting() and stopCounting(), and PauseCounting
 * clears the flag for a scope in between. Flag and count are process-wide, so other threads'
 * allocations count too.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace allocations {

namespace {

std::atomic<bool> counting{false};
std::atomic<std::uint64_t> count{0};

void noteAllocation() {
    if (counting.load(std::memory_order_relaxed)) count.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void startCounting() {
    // Zeroed before the flag goes up; in the other order an allocation made in between would be
    // lost.
    count.store(0);
    counting.store(true);
}

std::uint64_t stopCounting() {
    counting.store(false);
    return count.load();
}

void setCounting(bool on) {
    counting.store(on);
}

std::uint64_t counted() {
    return count.load();
}

// Reads and clears the flag in one step. Nested pauses work: the inner one saves false and
// restores false, the outer one restores true.
PauseCounting::PauseCounting() : was_(counting.exchange(false)) {}

PauseCounting::~PauseCounting() {
    counting.store(was_);
}

} // namespace allocations

// ---- the replacements: every form of operator new goes through the counter ---------------

namespace {

void* allocate(std::size_t size) {
    allocations::noteAllocation();
    // malloc(0) may return null, which would look like a failure here, so an empty request takes
    // one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    allocations::noteAllocation();
    const auto align = static_cast<std::size_t>(alignment);
    // Rounded up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at 16 give 35
    // / 16 * 16 = 32.
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations::noteAllocation();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    allocations::noteAllocation();
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
