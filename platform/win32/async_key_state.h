// Key state as GetAsyncKeyState reports it: down now, and pressed since the
// previous query, from the X server, from the other key sources and from tests.
#pragma once

#include <array>

#include "win32_api.h"

namespace stand_in::win32 {

class AsyncKeyState {
public:
    // From the server: raw key events, or a keymap poll.
    void SetPhysical(int virtual_key, bool down);
    // From tests, independent of the server.
    void SetInjected(int virtual_key, bool down);
    // A press and release between two queries: from tests, fxhost-key or
    // the desktop's shortcut; reads once as pressed.
    void Tap(int virtual_key);
    // 0x8000 while down, 0x0001 if pressed since the previous query; the
    // query clears the pressed-since bit.
    SHORT Query(int virtual_key);
    void Reset();

private:
    static bool InRange(int virtual_key) { return virtual_key > 0 && virtual_key < 256; }
    std::array<bool, 256> physical_{};
    std::array<bool, 256> injected_{};
    std::array<bool, 256> pressed_since_query_{};
};

}  // namespace stand_in::win32
