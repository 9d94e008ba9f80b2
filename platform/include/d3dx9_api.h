// The D3DX 9 shader compiler entry the host calls and the buffers it returns.
#pragma once

#include "d3d9_api.h"

#define D3DXSHADER_OPTIMIZATION_LEVEL3 (1 << 15)
#define D3DXSHADER_PREFER_FLOW_CONTROL (1 << 10)

struct D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
};

struct ID3DXInclude;
struct ID3DXConstantTable;
typedef ID3DXInclude* LPD3DXINCLUDE;
typedef ID3DXConstantTable* LPD3DXCONSTANTTABLE;

struct ID3DXBuffer : IUnknown {
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

// On failure *ppErrorMsgs, when given, receives a zero-terminated message text.
HRESULT WINAPI D3DXCompileShaderFromFileA(LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                          LPD3DXINCLUDE pInclude, LPCSTR pFunctionName,
                                          LPCSTR pProfile, DWORD Flags, LPD3DXBUFFER* ppShader,
                                          LPD3DXBUFFER* ppErrorMsgs,
                                          LPD3DXCONSTANTTABLE* ppConstantTable);
