// Reading render targets back the Direct3D 9 way on the headless device:
// GetRenderTargetData into a D3DPOOL_SYSTEMMEM surface, then LockRect.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "d3d9_api.h"
#include "device_setup.h"
#include "stand_in_testing.h"
#include "win32_api.h"

namespace {

// These must match the back buffer of the device that CreateQuadDevice makes. SystemMemory uses
// them as defaults, and a read into a surface of another size is refused.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// B, G, R, A: A8R8G8B8 in memory.
using Bgra = std::array<uint8_t, 4>;

// SetUp creates a headless device and counts its GL objects once the back buffer is held. Tests
// draw, read into system memory and inspect the locked bytes, passing every object they create to
// Hold. TearDown releases those objects first and then expects the count to be back where it
// started, so each test also checks for leaks.
class DeviceReadBackTest : public ::testing::Test {
protected:
    void SetUp() override {
        stand_in::testing::ResetWindowManager();
        stand_in::testing::UseHeadlessWindows(true);
        window_ = fixture::CreateDeviceWindow("device_read_back_test", 0, WS_OVERLAPPEDWINDOW,
                                              kWidth, kHeight);
        ASSERT_NE(window_, nullptr);
        direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d_, nullptr);
        device_ = fixture::CreateQuadDevice(direct3d_, window_);
        ASSERT_NE(device_, nullptr);
        // This adds a reference, which TearDown has to give back before it expects the device's
        // own count to reach zero.
        ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer_), S_OK);
        baseline_objects_ = stand_in::testing::LiveGlObjectCount(device_);
    }

    void TearDown() override {
        // Released before the count is compared, since textures made by RenderTarget would
        // otherwise still be included.
        for (IUnknown* object : held_) object->Release();
        // System-memory surfaces hold no GL objects, and the read-back leaves none.
        if (device_) {
            EXPECT_EQ(stand_in::testing::LiveGlObjectCount(device_), baseline_objects_);
        }
        if (back_buffer_) back_buffer_->Release();
        if (device_) {
            // Zero means that nothing still holds the device. A reference a test forgot to release
            // would show up here.
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (direct3d_) direct3d_->Release();
        stand_in::testing::ResetWindowManager();
    }

    // Takes over the caller's reference and returns the same pointer, so creation and registration
    // fit in one expression. Null is passed through without being recorded. Objects held this way
    // must not be released by the test.
    template <class T>
    T* Hold(T* object) {
        if (object) held_.push_back(object);
        return object;
    }

    IDirect3DSurface9* SystemMemory(int width = kWidth, int height = kHeight,
                                    D3DFORMAT format = D3DFMT_A8R8G8B8) {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(device_->CreateOffscreenPlainSurface(UINT(width), UINT(height), format,
                                                       D3DPOOL_SYSTEMMEM, &surface, nullptr),
                  S_OK);
        return Hold(surface);
    }

    // Both the texture and its level 0 surface are held, because each carries its own reference.
    // Returns null if the texture could not be created, which callers can check.
    IDirect3DSurface9* RenderTarget(int width, int height, D3DFORMAT format) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_RENDERTARGET,
                                         format, D3DPOOL_DEFAULT, &texture, nullptr),
                  S_OK);
        if (!texture) return nullptr;
        Hold(texture);
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(texture->GetSurfaceLevel(0, &surface), S_OK);
        return Hold(surface);
    }

    // Fixed-function diffuse white over the `columns` x `rows` pixels at the
    // top left of the render target.
    void DrawWhite(int columns, int rows) {
        fixture::DrawPixelQuad(device_, nullptr, columns, rows, 0);
    }

    // Coordinates count from the start of the lock, not of the surface, and must stay inside the
    // locked area. Rows are stepped by Pitch and pixels by 4 bytes.
    static Bgra PixelAt(const D3DLOCKED_RECT& locked, int x, int y) {
        const auto* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
        return {row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
    }

    HWND window_ = nullptr;
    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* back_buffer_ = nullptr;
    int baseline_objects_ = 0;
    std::vector<IUnknown*> held_;
};

TEST_F(DeviceReadBackTest, RenderTargetsReadBackExactlyTopRowFirst) {
    const Bgra white = {255, 255, 255, 255};
    struct Case {
        const char* name;
        bool back_buffer;
        int width;
        int height;
        D3DFORMAT format;
        D3DCOLOR clear;
        // `clear` as its bytes lie in memory, lowest first: 0x80336699 becomes 99, 66, 33, 80.
        Bgra cleared;
        // White covers columns 0 up to but not including this one, over the full height. Zero
        // means that nothing is drawn.
        int drawn_columns;
    };
    const Case cases[] = {
        {"back buffer cleared",
         true,
         kWidth,
         kHeight,
         D3DFMT_A8R8G8B8,
         0x80336699,
         {0x99, 0x66, 0x33, 0x80},
         0},
        {"back buffer, left part drawn",
         true,
         kWidth,
         kHeight,
         D3DFMT_A8R8G8B8,
         0xFF010203,
         {0x03, 0x02, 0x01, 0xFF},
         300},
        {"odd-sized target",
         false,
         33,
         7,
         D3DFMT_A8R8G8B8,
         0x00FF00FE,
         {0xFE, 0x00, 0xFF, 0x00},
         5},
        {"X8R8G8B8 target",
         false,
         64,
         16,
         D3DFMT_X8R8G8B8,
         0xFF123456,
         {0x56, 0x34, 0x12, 0xFF},
         63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DSurface9* target =
            c.back_buffer ? back_buffer_ : RenderTarget(c.width, c.height, c.format);
        ASSERT_NE(target, nullptr);
        // Clear and the draw act on the current render target, so the target has to be set first.
        ASSERT_EQ(device_->SetRenderTarget(0, target), S_OK);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, c.clear, 1.0f, 0), S_OK);
        if (c.drawn_columns > 0) DrawWhite(c.drawn_columns, c.height);
        // Size and format are taken from the target, because the read requires them to agree.
        IDirect3DSurface9* memory = SystemMemory(c.width, c.height, c.format);
        ASSERT_EQ(device_->GetRenderTargetData(target, memory), S_OK);
        // What is drawn after the read does not reach the surface.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFABCDEF, 1.0f, 0), S_OK);

        D3DLOCKED_RECT locked{};
        ASSERT_EQ(memory->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
        // Rows are packed without padding, even at odd widths: 33 pixels give 132 bytes.
        EXPECT_EQ(locked.Pitch, c.width * 4);
        // First, middle and last row; a height of 7 gives rows 0, 3 and 6.
        for (int y : {0, c.height / 2, c.height - 1}) {
            // The outer columns and the two on either side of the drawn edge. With 300 drawn
            // columns of 800 these are 0, 299, 300 and 799, so an edge off by a single pixel is
            // caught.
            for (int x : {0, c.drawn_columns - 1, c.drawn_columns, c.width - 1}) {
                // With nothing drawn, drawn_columns - 1 is -1, which would read before the start
                // of the row.
                if (x < 0 || x >= c.width) continue;
                SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
                EXPECT_EQ(PixelAt(locked, x, y), x < c.drawn_columns ? white : c.cleared);
            }
        }
        EXPECT_EQ(memory->UnlockRect(), S_OK);
    }
    // The loop ends with a texture's surface as the render target. Setting the back buffer again
    // lets go of it before TearDown counts the GL objects.
    ASSERT_EQ(device_->SetRenderTarget(0, back_buffer_), S_OK);
}

// White at the top and black below tells the two row orders apart, which a uniformly cleared
// target cannot do.
TEST_F(DeviceReadBackTest, RowsRunTopFirstInTheLockedMemory) {
    // The top 10 rows drawn white over black: the first rows of memory are white.
    ASSERT_EQ(device_->SetRenderTarget(0, back_buffer_), S_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), S_OK);
    DrawWhite(kWidth, 10);
    // The read comes after Present, so the test also expects the back buffer to keep its contents
    // across it.
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
    IDirect3DSurface9* memory = SystemMemory();
    ASSERT_EQ(device_->GetRenderTargetData(back_buffer_, memory), S_OK);

    D3DLOCKED_RECT locked{};
    ASSERT_EQ(memory->LockRect(&locked, nullptr, 0), S_OK);
    const Bgra white = {255, 255, 255, 255};
    const Bgra black = {0, 0, 0, 255};
    EXPECT_EQ(PixelAt(locked, 0, 0), white);
    // Row 9 is the last white row and row 10 the first black one.
    EXPECT_EQ(PixelAt(locked, 799, 9), white);
    EXPECT_EQ(PixelAt(locked, 0, 10), black);
    EXPECT_EQ(PixelAt(locked, 799, 599), black);
    // A lock without D3DLOCK_READONLY writes the surface's own memory.
    static_cast<uint8_t*>(locked.pBits)[locked.Pitch * 599] = 77;
    ASSERT_EQ(memory->UnlockRect(), S_OK);

    // A rectangle starts at its top left pixel, rows as far apart as before.
    const RECT part = {100, 5, 200, 600};
    ASSERT_EQ(memory->LockRect(&locked, &part, D3DLOCK_READONLY), S_OK);
    EXPECT_EQ(locked.Pitch, kWidth * 4);
    // Relative to the rectangle's corner at (100, 5), this is surface pixel (100, 9), still in the
    // white rows. The next check reads (199, 10), just below them.
    EXPECT_EQ(PixelAt(locked, 0, 4), white);
    EXPECT_EQ(PixelAt(locked, 99, 5), black);
    ASSERT_EQ(memory->UnlockRect(), S_OK);
    ASSERT_EQ(memory->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
    // Byte 0 is the blue channel of the last row's first pixel. It was 0 until the write above, so
    // 77 shows that the write outlived the unlock and two further locks.
    EXPECT_EQ(PixelAt(locked, 0, 599)[0], 77);
    ASSERT_EQ(memory->UnlockRect(), S_OK);
}

// The cases share their surfaces and expect each refused call to leave them unchanged. The unlock
// case, for example, fails as intended only if the refused locks before it did not lock `filled`.
TEST_F(DeviceReadBackTest, MisuseFailsAsAnInvalidCall) {
    // Given pixels up front, so that its lock cases fail because of their rectangle or flag and
    // not because it is empty.
    IDirect3DSurface9* filled = SystemMemory();
    ASSERT_EQ(device_->GetRenderTargetData(back_buffer_, filled), S_OK);
    IDirect3DSurface9* empty = SystemMemory();
    IDirect3DSurface9* small = SystemMemory(16, 16);
    // As large as the back buffer and the system-memory surfaces, so size cannot be the reason
    // when a read from or into it is refused.
    IDirect3DSurface9* float_target = RenderTarget(kWidth, kHeight, D3DFMT_A32B32G32R32F);
    D3DLOCKED_RECT locked{};
    // One column wider than the surface: the right edge is exclusive, so kWidth itself would be
    // allowed.
    const RECT outside = {0, 0, kWidth + 1, 1};
    // Left equals right, so the rectangle has no width although it is 10 rows high.
    const RECT empty_rect = {10, 10, 10, 20};
    struct Case {
        const char* name;
        std::function<HRESULT()> misuse;
    };
    const Case cases[] = {
        {"lock of a surface with no pixels yet",
         [&] { return empty->LockRect(&locked, nullptr, D3DLOCK_READONLY); }},
        {"lock of a render target (default pool)",
         [&] { return back_buffer_->LockRect(&locked, nullptr, D3DLOCK_READONLY); }},
        {"lock beyond the surface", [&] { return filled->LockRect(&locked, &outside, 0); }},
        {"lock of an empty rectangle", [&] { return filled->LockRect(&locked, &empty_rect, 0); }},
        {"lock with a flag not supported", [&] { return filled->LockRect(&locked, nullptr, 0x1); }},
        {"unlock without a lock", [&] { return filled->UnlockRect(); }},
        {"default-pool plain surface",
         [&] {
             IDirect3DSurface9* surface = nullptr;
             return device_->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                         &surface, nullptr);
         }},
        {"float system-memory surface",
         [&] {
             IDirect3DSurface9* surface = nullptr;
             return device_->CreateOffscreenPlainSurface(16, 16, D3DFMT_A32B32G32R32F,
                                                         D3DPOOL_SYSTEMMEM, &surface, nullptr);
         }},
        {"read into a render target",
         [&] { return device_->GetRenderTargetData(back_buffer_, float_target); }},
        {"read from a system-memory surface",
         [&] { return device_->GetRenderTargetData(filled, empty); }},
        {"read into a smaller surface",
         [&] { return device_->GetRenderTargetData(back_buffer_, small); }},
        {"read of a float target",
         [&] { return device_->GetRenderTargetData(float_target, empty); }},
        {"read of nothing", [&] { return device_->GetRenderTargetData(nullptr, empty); }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.misuse(), D3DERR_INVALIDCALL) << c.name;

    // Locked once: neither a second lock nor a read into it.
    ASSERT_EQ(filled->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
    D3DLOCKED_RECT again{};
    EXPECT_EQ(filled->LockRect(&again, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    // The refused lock must not write its output: `again` started zeroed and still has no pointer.
    EXPECT_EQ(again.pBits, nullptr);
    EXPECT_EQ(device_->GetRenderTargetData(back_buffer_, filled), D3DERR_INVALIDCALL);
    EXPECT_EQ(filled->UnlockRect(), S_OK);
    // The same read that was refused under the lock succeeds once it is released, so the refusal
    // left no lasting state behind.
    EXPECT_EQ(device_->GetRenderTargetData(back_buffer_, filled), S_OK);
}

}  // namespace
