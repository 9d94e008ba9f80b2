// The D3DX 9 shader compiler entry the host calls and the buffers it returns.
#pragma once

#include "d3d9_api.h"

#define D3DXSHADER_OPTIMIZATION_LEVEL3 (1 << 15)
#define D3DXSHADER_PREFER_FLOW_CONTROL (1 << 10)

struct D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
};

enum D3DXINCLUDE_TYPE { D3DXINC_LOCAL = 0, D3DXINC_SYSTEM = 1 };

// A caller's way to open #include files: Open hands over a file's bytes, which
// stay valid until Close. pParentData is the including file's data as Open
// gave it, or null for the file being compiled.
struct ID3DXInclude {
    virtual HRESULT WINAPI Open(D3DXINCLUDE_TYPE IncludeType, LPCSTR pFileName, LPCVOID pParentData,
                                LPCVOID* ppData, UINT* pBytes) = 0;
    virtual HRESULT WINAPI Close(LPCVOID pData) = 0;
};

struct ID3DXConstantTable;
typedef ID3DXInclude* LPD3DXINCLUDE;
typedef ID3DXConstantTable* LPD3DXCONSTANTTABLE;

struct ID3DXBuffer : IUnknown {
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

// On failure *ppErrorMsgs, when given, receives a zero-terminated message text.
// pDefines ends with a null Name. With pInclude the compile runs in the
// caller's process, where the include interface lives.
HRESULT WINAPI D3DXCompileShaderFromFileA(LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                          LPD3DXINCLUDE pInclude, LPCSTR pFunctionName,
                                          LPCSTR pProfile, DWORD Flags, LPD3DXBUFFER* ppShader,
                                          LPD3DXBUFFER* ppErrorMsgs,
                                          LPD3DXCONSTANTTABLE* ppConstantTable);

enum D3DXIMAGE_FILEFORMAT { D3DXIFF_BMP = 0, D3DXIFF_JPG = 1, D3DXIFF_TGA = 2, D3DXIFF_PNG = 3 };

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};

// Writes a surface's pixels to an image file; the stand-in writes PNG from
// 8-bit surfaces (the back buffer), the whole surface, no palette.
HRESULT WINAPI D3DXSaveSurfaceToFileA(LPCSTR pDestFile, D3DXIMAGE_FILEFORMAT DestFormat,
                                      IDirect3DSurface9* pSrcSurface,
                                      const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect);
