/*
 * Holds one lent frame buffer and converts it to RGBA in place. A picture can be moved but not
 * copied, so one holder at a time has the slot and the lender gets it back once. The conversion
 * touches just the picture's own bytes, so different pictures can be converted on different
 * threads.
 */
#include "picture.h"

#include <cstring>
#include <utility>

namespace fxrender {

namespace {

// A pixel's B, G, R, A bytes as R, G, B, A, both read as little-endian words.
template <class Words>
Words RedAndBlueSwapped(Words pixels, uint32_t alpha) {
    // Bytes 10 20 30 40 (hex) read as 0x40302010 and become 0x40102030, stored as 30 20 10 40. An
    // alpha of 0xFF000000 makes the last byte FF; 0 leaves it alone.
    return (pixels & 0xFF00FF00u) | ((pixels >> 16) & 0xFFu) | ((pixels & 0xFFu) << 16) | alpha;
}

// Four pixels at a time, one vector operation each.
using FourPixels = uint32_t __attribute__((vector_size(16)));

void SwapRedAndBlue(uint8_t* pixels, size_t count, uint32_t alpha) {
    size_t at = 0;
    // Seven pixels take one round here and three in the loop below. memcpy asks no alignment of
    // the buffer.
    for (; at + 4 <= count; at += 4) {
        FourPixels four;
        std::memcpy(&four, pixels + at * 4, sizeof four);
        four = RedAndBlueSwapped(four, alpha);
        std::memcpy(pixels + at * 4, &four, sizeof four);
    }
    for (; at < count; ++at) {
        uint32_t one;
        std::memcpy(&one, pixels + at * 4, sizeof one);
        one = RedAndBlueSwapped(one, alpha);
        std::memcpy(pixels + at * 4, &one, sizeof one);
    }
}

}  // namespace

Picture::Picture(Lender* lender, int slot, uint8_t* bytes, int width, int height)
    : lender_(lender), slot_(slot), bytes_(bytes), width_(width), height_(height) {}

// The default member values make this picture empty first, so the assignment has nothing to give
// back.
Picture::Picture(Picture&& other) noexcept { *this = std::move(other); }

Picture& Picture::operator=(Picture&& other) noexcept {
    if (this == &other) return *this;
    // The slot held so far goes back before it is overwritten, or the lender would never see it
    // again.
    GiveBack();
    lender_ = std::exchange(other.lender_, nullptr);
    slot_ = std::exchange(other.slot_, -1);
    bytes_ = std::exchange(other.bytes_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    return *this;
}

Picture::~Picture() { GiveBack(); }

// Clearing the lender makes a repeated call, or one on an empty picture, do nothing.
void Picture::GiveBack() {
    if (lender_) lender_->TakeBack(slot_);
    lender_ = nullptr;
}

// A second call would swap red and blue back, so convert a picture once.
void Picture::MakeRgba(bool opaque) {
    SwapRedAndBlue(bytes_, size_t(width_) * size_t(height_), opaque ? 0xFF000000u : 0u);
}

}  // namespace fxrender
