// Base object and disposal helpers shared by the engine's own types.
#pragma once

namespace lmd {

// Engine objects derive from tBase so that owning lists can release any of them.
class tBase {
public:
    virtual ~tBase() = default;
};

// Releases obj; a null pointer is ignored.
template <class T>
void Dispose(T* obj) {
    delete obj;
}

// Takes the pointer out of the variable before releasing it, so that a destructor that looks
// at the variable already sees it empty.
template <class T>
void DisposeAndClear(T*& variable) {
    T* obj = variable;
    variable = nullptr;
    delete obj;
}

} // namespace lmd
