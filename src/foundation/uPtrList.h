// Non-owning list of pointers, numbered from 1.
#pragma once

#include <vector>

namespace lmd {

template <class T>
class tPtrList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    int Add(T* ptr) {
        items_.push_back(ptr);
        return Count();
    }
    T* Get(int n) const { return items_[static_cast<size_t>(n - 1)]; }
    // Slots beyond n are dropped without touching what they point to; new slots hold null.
    void SetCount(int n) { items_.resize(n < 0 ? 0 : static_cast<size_t>(n), nullptr); }
    void Clear() { items_.clear(); }

private:
    std::vector<T*> items_;
};

} // namespace lmd
