// A frame read back into memory the device lends: B, G, R, A bytes, rows top
// first and packed, turned into RGBA in place by whichever thread writes it,
// so the drawing thread only reads back. Dropping the picture hands the
// memory back for a later frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fxrender {

class Picture {
public:
    class Lender {
    public:
        // May be called on any thread.
        virtual void TakeBack(int slot) = 0;

    protected:
        ~Lender() = default;
    };

    Picture() = default;
    Picture(Lender* lender, int slot, uint8_t* bytes, int width, int height);
    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // B, G, R, A bytes become R, G, B, A; `opaque` sets every alpha to 255,
    // for a back buffer whose format has no alpha.
    void MakeRgba(bool opaque);

    const uint8_t* bytes() const { return bytes_; }
    size_t size() const { return size_t(width_) * size_t(height_) * 4; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void GiveBack();

    Lender* lender_ = nullptr;
    int slot_ = -1;
    uint8_t* bytes_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace fxrender
