// Owning list of objects, numbered from 1.
#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace lmd {

template <class T>
class tObjList {
public:
    tObjList() = default;
    tObjList(const tObjList&) = delete;
    tObjList& operator=(const tObjList&) = delete;
    tObjList(tObjList&&) noexcept = default;
    tObjList& operator=(tObjList&&) noexcept = default;

    int Count() const { return static_cast<int>(items_.size()); }

    // Appends obj (the list takes ownership) and returns the new count.
    int Add(T* obj) {
        items_.emplace_back(obj);
        return Count();
    }
    int Add(std::unique_ptr<T> obj) {
        items_.push_back(std::move(obj));
        return Count();
    }

    // Member n, 1 <= n <= Count (not checked).
    T* Get(int n) const { return items_[static_cast<size_t>(n - 1)].get(); }
    T* Last() const { return items_.empty() ? nullptr : items_.back().get(); }

    // Disposes member n and closes the gap.
    void Delete(int n) { items_.erase(items_.begin() + (n - 1)); }

    // Removes member n from the list without disposing it.
    std::unique_ptr<T> Extract(int n) {
        std::unique_ptr<T> obj = std::move(items_[static_cast<size_t>(n - 1)]);
        items_.erase(items_.begin() + (n - 1));
        return obj;
    }

    // Below 0 counts as 0; members beyond n are disposed, new slots hold null.
    void SetCount(int n) { items_.resize(n < 0 ? 0 : static_cast<size_t>(n)); }
    void Clear() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

} // namespace lmd
