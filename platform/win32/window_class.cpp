// Window classes and the resources a class refers to. Icons, cursors and
// brushes have no X counterpart the host needs, so they are distinct dummy
// handles that are never dereferenced.
#include <mutex>

#include "win32/window_manager_state.h"

using namespace stand_in::win32;

namespace {

char module_pseudo_handle;
char application_icon;
char arrow_cursor;
constexpr int kStockObjectCount = 20;
char stock_objects[kStockObjectCount];

}  // namespace

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    // Only the program itself is a module here.
    if (lpModuleName) return nullptr;
    return reinterpret_cast<HMODULE>(&module_pseudo_handle);
}

HICON WINAPI LoadIconA(HINSTANCE, LPCSTR lpIconName) {
    return lpIconName ? reinterpret_cast<HICON>(&application_icon) : nullptr;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR lpCursorName) {
    return lpCursorName ? reinterpret_cast<HCURSOR>(&arrow_cursor) : nullptr;
}

HGDIOBJ WINAPI GetStockObject(int i) {
    if (i < 0 || i >= kStockObjectCount) return nullptr;
    return reinterpret_cast<HGDIOBJ>(&stock_objects[i]);
}

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpfnWndProc || !wc->lpszClassName ||
        !*wc->lpszClassName)
        return 0;
    WindowManagerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (state.classes.count(wc->lpszClassName)) return 0;
    WindowClass window_class;
    window_class.name = wc->lpszClassName;
    window_class.description = *wc;
    window_class.description.lpszClassName = nullptr;  // the caller's string may not outlive us
    window_class.description.lpszMenuName = nullptr;
    window_class.atom = state.next_atom++;
    ATOM atom = window_class.atom;
    state.classes.emplace(window_class.name, std::move(window_class));
    return atom;
}
