// Zero-initialised float storage for one channel plane. Large planes come straight from the
// kernel (already zero, backed by huge pages where possible) so that allocating a plane costs
// no pass over memory.
#pragma once

#include <cstddef>

namespace lmd {

class tPlane {
public:
    tPlane() = default;
    explicit tPlane(size_t count);
    ~tPlane();
    tPlane(tPlane&& other) noexcept;
    tPlane& operator=(tPlane&& other) noexcept;
    tPlane(const tPlane&) = delete;
    tPlane& operator=(const tPlane&) = delete;

    // A plane that uses `count` floats of someone else's storage and never frees them.
    static tPlane View(float* data, size_t count) {
        tPlane p;
        p.data_ = data;
        p.count_ = count;
        p.borrowed_ = true;
        return p;
    }

    float* data() { return data_; }
    const float* data() const { return data_; }
    size_t size() const { return count_; }

private:
    void Release() noexcept;
    float* data_ = nullptr;
    size_t count_ = 0;
    void* mapping_ = nullptr; // non-null when the storage was mapped rather than allocated
    size_t mappedBytes_ = 0;
    bool borrowed_ = false;
};

} // namespace lmd
