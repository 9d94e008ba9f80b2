// D3DXSaveSurfaceToFileA: the picture of a surface as a PNG file.
#include <cstdio>
#include <vector>

#include "d3d9/resources.h"
#include "d3dx9/png_file.h"
#include "d3dx9_api.h"

HRESULT WINAPI D3DXSaveSurfaceToFileA(LPCSTR pDestFile, D3DXIMAGE_FILEFORMAT DestFormat,
                                      IDirect3DSurface9* pSrcSurface,
                                      const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect) {
    if (!pDestFile || !pSrcSurface || DestFormat != D3DXIFF_PNG || pSrcPalette || pSrcRect)
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    if (!stand_in::d3d9::ReadSurfacePicture(pSrcSurface, &rgba, &width, &height))
        return D3DERR_INVALIDCALL;
    const std::string problem =
        stand_in::d3dx9::WritePngFile(pDestFile, rgba.data(), width, height);
    if (problem.empty()) return S_OK;
    // The caller has only the result; the reason goes where the layer's reports go.
    std::fprintf(stderr, "D3DXSaveSurfaceToFileA: %s\n", problem.c_str());
    return E_FAIL;
}
