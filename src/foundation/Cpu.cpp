/*
 * Detects AVX and AVX-512F once, on first use, and combines the results with two switches that
 * start switched on. Builds that are not GCC-compatible, or not x86, report no AVX. The wider
 * answers require every narrower permission as well.
 */
#include "Cpu.h"

#include <atomic>

namespace lmd {

namespace {

bool HasAvx() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

bool HasAvx512() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    return __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
}

std::atomic<bool>& Allowed() {
    static std::atomic<bool> allowed{true};
    return allowed;
}

std::atomic<bool>& VectorsAllowed() {
    static std::atomic<bool> allowed{true};
    return allowed;
}

} // namespace

bool VectorKernels() {
    return VectorsAllowed().load(std::memory_order_relaxed);
}

void SetVectorKernels(bool allowed) {
    VectorsAllowed().store(allowed, std::memory_order_relaxed);
}

bool WideVectors() {
    // Detection is cached in a static; the switches are read each call with relaxed order because
    // nothing else is published with them.
    static const bool has = HasAvx();
    return has && Allowed().load(std::memory_order_relaxed) && VectorKernels();
}

bool Vectors512() {
    static const bool has = HasAvx512();
    return has && WideVectors();
}

void SetWideVectors(bool allowed) {
    Allowed().store(allowed, std::memory_order_relaxed);
}

} // namespace lmd
