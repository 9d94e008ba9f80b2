#include "d3d9/d3d9_errors.h"

#include <cstdio>
#include <set>
#include <utility>

namespace stand_in::d3d9 {

// The retail runtime says nothing at all; each distinct misuse is reported
// once, so a host drawing with empty handles every frame does not flood the
// console.
void ReportFailure(const char* call, const char* reason) {
    static std::set<std::pair<const void*, const void*>> reported;
    if (!reported.insert({call, reason}).second) return;
    std::fprintf(stderr, "Direct3D9: %s: %s\n", call, reason);
}

HRESULT InvalidCall(const char* call, const char* reason) {
    ReportFailure(call, reason);
    return D3DERR_INVALIDCALL;
}

}  // namespace stand_in::d3d9
