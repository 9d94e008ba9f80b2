// COM-style reference counting: an object starts with one reference and the
// last Release deletes it. Direct3D 9 objects are not thread-safe unless the
// device asks for it, and the host never does.
#pragma once

#include "d3d9_api.h"

namespace stand_in::d3d9 {

template <class Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++references_; }

    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

private:
    ULONG references_ = 1;
};

// Replaces a held reference, taking one on the new object first so that
// re-setting the same object is safe.
template <class T>
void Hold(T*& slot, T* object) {
    if (object) object->AddRef();
    if (slot) slot->Release();
    slot = object;
}

}  // namespace stand_in::d3d9
