#include "win32/async_key_state.h"

namespace stand_in::win32 {

void AsyncKeyState::SetPhysical(int virtual_key, bool down) {
    if (!InRange(virtual_key)) return;
    physical_[virtual_key] = down;
    if (down) pressed_since_query_[virtual_key] = true;
}

void AsyncKeyState::SetInjected(int virtual_key, bool down) {
    if (!InRange(virtual_key)) return;
    injected_[virtual_key] = down;
    if (down) pressed_since_query_[virtual_key] = true;
}

void AsyncKeyState::Tap(int virtual_key) {
    SetInjected(virtual_key, true);
    SetInjected(virtual_key, false);
}

SHORT AsyncKeyState::Query(int virtual_key) {
    if (!InRange(virtual_key)) return 0;
    unsigned state = 0;
    if (physical_[virtual_key] || injected_[virtual_key]) state |= 0x8000;
    if (pressed_since_query_[virtual_key]) state |= 0x0001;
    pressed_since_query_[virtual_key] = false;
    return SHORT(state);
}

void AsyncKeyState::Reset() {
    physical_.fill(false);
    injected_.fill(false);
    pressed_since_query_.fill(false);
}

}  // namespace stand_in::win32
