// Helpers for data-parallel loops on OpenMP threads. Each runs inline when the work is too
// small to be worth a thread; the minimum work per thread is chosen here, counted in values.
// - ParallelRows, ParallelValues: independent rows (or values) in one strip per thread.
// - ParallelChunks: pieces of an exact size handed to threads as they become free, for
//   loops whose pieces are their own units (a piece starts from an exact generator jump,
//   works on a cache-sized part, copies the rows around it first).
// - ParallelPiecesCallerFirst: the same, the calling thread taking the first piece.
#pragma once

#include "Progress.h"

#include <atomic>
#include <cstddef>
#include <utility>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace lmd {

// Minimum number of values a thread should get before work is split. Tests lower it to run
// the parallel paths on small images.
inline size_t& ParallelGrainSetting() {
    static size_t grain = size_t(1) << 16;
    return grain;
}
inline size_t ParallelGrain() {
    return ParallelGrainSetting();
}
inline void SetParallelGrain(size_t grain) {
    ParallelGrainSetting() = grain ? grain : 1;
}

// Threads a parallel loop may use (1 without OpenMP); tests vary it to try other splits.
inline int ParallelThreadLimit() {
#ifdef _OPENMP
    return omp_get_max_threads();
#else
    return 1;
#endif
}
// Lets the idle threads of the parallel loops go now instead of after they have waited
// (spinning) for more work: for before a long stretch of work on other threads, where they
// would only take processor time away. The next parallel loop starts them again.
inline void ReleaseIdleParallelThreads() {
#ifdef _OPENMP
    if (!omp_in_parallel()) omp_pause_resource_all(omp_pause_soft);
#endif
}

// The calling thread's number within the running parallel loop, 0 ... limit - 1.
inline int ParallelThreadIndex() {
#ifdef _OPENMP
    return omp_get_thread_num();
#else
    return 0;
#endif
}
inline void SetParallelThreadLimit(int threads) {
#ifdef _OPENMP
    omp_set_num_threads(threads > 0 ? threads : 1);
#else
    (void)threads;
#endif
}

// Calls fn(y0, y1) on contiguous strips of rows covering [0, height), one strip per thread,
// for rows of `width` values each (any unit of independent work counts as a row: a column,
// a channel). Below twice the minimum work per thread the whole range runs inline.
template <class Fn>
void ParallelRows(size_t height, size_t width, Fn&& fn) {
    if (height == 0) return;
#ifdef _OPENMP
    if (height * (width ? width : 1) >= 2 * ParallelGrain()) {
#pragma omp parallel
        {
            const size_t threads = static_cast<size_t>(omp_get_num_threads());
            const size_t id = static_cast<size_t>(omp_get_thread_num());
            const size_t first = height * id / threads;
            const size_t last = height * (id + 1) / threads;
            if (first < last) fn(first, last);
        }
        return;
    }
#else
    (void)width;
#endif
    fn(size_t(0), height);
}

// Calls fn(i0, i1) on contiguous ranges covering [0, n) of single values, as ParallelRows.
template <class Fn>
void ParallelValues(size_t n, Fn&& fn) {
    ParallelRows(n, 1, std::forward<Fn>(fn));
}

// Calls fn(first, last) on consecutive pieces of `chunk` items covering [0, count), each
// item `valuesPerItem` values of work, handed out to the threads one at a time as they
// become free: on a busy machine a thread that is held up simply takes fewer pieces. Pieces
// run in no particular order. Once a cancel request is pending the pieces not yet started
// are left out (the run is thrown away).
template <class Fn>
void ParallelChunks(size_t count, size_t chunk, size_t valuesPerItem, Fn&& fn) {
    if (count == 0) return;
    if (chunk == 0) chunk = 1;
    const size_t pieces = (count + chunk - 1) / chunk;
    const size_t work = count * (valuesPerItem ? valuesPerItem : 1);
#ifdef _OPENMP
    if (pieces > 1 && work >= 2 * ParallelGrain()) {
#pragma omp parallel for schedule(dynamic, 1)
        for (size_t k = 0; k < pieces; ++k) {
            if (CancelRequested()) continue;
            const size_t first = k * chunk;
            fn(first, first + chunk < count ? first + chunk : count);
        }
        return;
    }
#endif
    (void)work;
    for (size_t k = 0; k < pieces; ++k) {
        if (CancelRequested()) return;
        const size_t first = k * chunk;
        fn(first, first + chunk < count ? first + chunk : count);
    }
}

// Calls fn(k, first) for every piece k of [0, count), each `valuesPerPiece` values of work,
// handed out to the threads as they become free; the calling thread takes piece 0 first
// (first = true), so that it alone can report progress from it while the other threads work
// on the rest. Pieces not yet started when a cancel request comes are left out.
template <class Fn>
void ParallelPiecesCallerFirst(size_t count, size_t valuesPerPiece, Fn&& fn) {
    if (count == 0) return;
    const size_t work = count * (valuesPerPiece ? valuesPerPiece : 1);
#ifdef _OPENMP
    if (count > 1 && work >= 2 * ParallelGrain()) {
        std::atomic<size_t> next{1};
#pragma omp parallel
        {
            if (omp_get_thread_num() == 0) fn(size_t(0), true);
            for (size_t k; (k = next.fetch_add(1)) < count && !CancelRequested();) fn(k, false);
        }
        return;
    }
#endif
    (void)work;
    for (size_t k = 0; k < count && !CancelRequested(); ++k) fn(k, k == 0);
}

} // namespace lmd
