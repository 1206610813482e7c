/*
 * Gives each plane zeroed float storage from one of three sources: calloc below 1 MiB, an
 * anonymous private mapping for larger sizes, or borrowed memory from View. Mappings are made one
 * huge page (2 MiB) larger than needed, so data_ can start on a 2 MiB boundary inside them. Where
 * the platform defines it, the mapping also gets a huge-page hint. Release frees the storage
 * according to where it came from. Moves copy all five fields and empty the source, so only one
 * object ever frees the storage.
 */
#include "Plane.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <sys/mman.h>

namespace lmd {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMapThreshold = size_t(1) << 20;
} // namespace

tPlane::tPlane(size_t count) : count_(count) {
    if (count == 0) return;
    // Keeps count * sizeof(float) + kHugePage within size_t, since the mapped size adds a huge
    // page to the byte count.
    if (count > std::numeric_limits<size_t>::max() / sizeof(float) - kHugePage)
        throw std::bad_alloc();
    const size_t bytes = count * sizeof(float);
    // With 4-byte floats, 262143 floats (just under 1 MiB) come from calloc, and 262144 floats are
    // mapped.
    if (bytes < kMapThreshold) {
        data_ = static_cast<float*>(std::calloc(count, sizeof(float)));
        if (!data_) throw std::bad_alloc();
        return;
    }
    // Over-map by one huge page so the plane can start on a huge-page boundary.
    mappedBytes_ = bytes + kHugePage;
    void* p =
        mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        mappedBytes_ = 0;
        count_ = 0;
        throw std::bad_alloc();
    }
    mapping_ = p;
    // Rounds up to the next 2 MiB boundary, skipping fewer than 2 MiB. The extra huge page mapped
    // above keeps all `bytes` inside the mapping after the skip.
    auto start = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
    data_ = reinterpret_cast<float*>(start);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(start), (bytes + kHugePage - 1) & ~(kHugePage - 1),
            MADV_HUGEPAGE);
#endif
}

tPlane::~tPlane() {
    Release();
}

tPlane::tPlane(tPlane&& other) noexcept
    : data_(other.data_), count_(other.count_), mapping_(other.mapping_),
      mappedBytes_(other.mappedBytes_), borrowed_(other.borrowed_) {
    other.borrowed_ = false;
    other.data_ = nullptr;
    other.count_ = 0;
    other.mapping_ = nullptr;
    other.mappedBytes_ = 0;
}

tPlane& tPlane::operator=(tPlane&& other) noexcept {
    if (this != &other) {
        // Frees this plane's own storage before taking over the other's.
        Release();
        data_ = other.data_;
        count_ = other.count_;
        mapping_ = other.mapping_;
        mappedBytes_ = other.mappedBytes_;
        borrowed_ = other.borrowed_;
        other.borrowed_ = false;
        other.data_ = nullptr;
        other.count_ = 0;
        other.mapping_ = nullptr;
        other.mappedBytes_ = 0;
    }
    return *this;
}

void tPlane::Release() noexcept {
    // A borrowed view frees nothing. A mapping is released by its start and full mapped size,
    // because data_ may point past that start.
    if (borrowed_) {
        borrowed_ = false;
    } else if (mapping_) {
        munmap(mapping_, mappedBytes_);
    } else {
        std::free(data_);
    }
    data_ = nullptr;
    mapping_ = nullptr;
    count_ = 0;
    mappedBytes_ = 0;
}

} // namespace lmd
