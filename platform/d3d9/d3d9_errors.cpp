#include "d3d9/d3d9_errors.h"

#include <cstdio>

namespace stand_in::d3d9 {

void ReportFailure(const char* call, const char* reason) {
    std::fprintf(stderr, "Direct3D9: %s: %s\n", call, reason);
}

HRESULT InvalidCall(const char* call, const char* reason) {
    ReportFailure(call, reason);
    return D3DERR_INVALIDCALL;
}

}  // namespace stand_in::d3d9
