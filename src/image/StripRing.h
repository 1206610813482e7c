// Strips of pixel rows handed from one thread to another through a small ring of buffers, so
// that a codec works on one strip while a second thread converts the next (or the previous)
// one. Strip k lives in slot k mod kSlots. One producer and one consumer; either side may
// cancel, which releases the other from any wait.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

namespace lmd {

class tStripRing {
public:
    static constexpr int kSlots = 4;

    tStripRing(size_t rowBytes, int rowsPerStrip)
        : storage_(std::make_unique_for_overwrite<uint8_t[]>(rowBytes * rowsPerStrip * kSlots)),
          rows_(std::make_unique<uint8_t*[]>(static_cast<size_t>(rowsPerStrip) * kSlots)),
          rowsPerStrip_(rowsPerStrip) {
        for (size_t k = 0; k < static_cast<size_t>(rowsPerStrip) * kSlots; ++k)
            rows_[k] = storage_.get() + k * rowBytes;
    }

    // The row pointers of the slot that holds strip `strip`.
    uint8_t** Rows(int strip) { return rows_.get() + (strip % kSlots) * rowsPerStrip_; }

    // Producer: waits until the slot of `strip` is free; false once cancelled.
    bool WaitForSlot(int strip) {
        for (;;) {
            if (cancelled_.load(std::memory_order_acquire)) return false;
            const int done = consumed_.load(std::memory_order_acquire);
            if (strip - done < kSlots) return true;
            consumed_.wait(done, std::memory_order_acquire);
        }
    }
    void Publish(int strip) {
        produced_.store(strip + 1, std::memory_order_release);
        produced_.notify_one();
    }

    // Consumer: waits until `strip` has been published; false once cancelled.
    bool WaitForStrip(int strip) {
        for (;;) {
            if (cancelled_.load(std::memory_order_acquire)) return false;
            const int ready = produced_.load(std::memory_order_acquire);
            if (ready > strip) return true;
            produced_.wait(ready, std::memory_order_acquire);
        }
    }
    void Release(int strip) {
        consumed_.store(strip + 1, std::memory_order_release);
        consumed_.notify_one();
    }

    void Cancel() {
        cancelled_.store(true, std::memory_order_release);
        // Changing both counters wakes a waiter on either side.
        produced_.fetch_add(kSlots + 1, std::memory_order_acq_rel);
        consumed_.fetch_add(kSlots + 1, std::memory_order_acq_rel);
        produced_.notify_all();
        consumed_.notify_all();
    }

private:
    std::unique_ptr<uint8_t[]> storage_;
    std::unique_ptr<uint8_t*[]> rows_;
    int rowsPerStrip_;
    std::atomic<int> produced_{0};
    std::atomic<int> consumed_{0};
    std::atomic<bool> cancelled_{false};
};

// The second thread of a ring: runs `work` and, on destruction, cancels the ring (a no-op
// when the work is complete) and waits for the thread. Without a spare thread Running() is
// false and the caller does the work itself.
class tStripWorker {
public:
    template <class Work>
    tStripWorker(tStripRing& ring, Work&& work) : ring_(ring) {
        try {
            thread_ = std::thread(std::forward<Work>(work));
        } catch (...) {
            // No thread to spare.
        }
    }
    ~tStripWorker() { Finish(false); }
    tStripWorker(const tStripWorker&) = delete;
    tStripWorker& operator=(const tStripWorker&) = delete;

    bool Running() const { return thread_.joinable(); }
    // Waits for the thread; with cancel it is first released from any wait.
    void Finish(bool complete) {
        if (!thread_.joinable()) return;
        if (!complete) ring_.Cancel();
        thread_.join();
    }

private:
    tStripRing& ring_;
    std::thread thread_;
};

} // namespace lmd
