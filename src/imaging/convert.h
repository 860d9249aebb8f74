// Conversions between pixel layouts. Every output format is written from 8-bit samples, so these
// narrow 16-bit and floating-point images to 8 bits; alpha is dropped as it is (never blended onto
// a background), so transparent pixels show the colour they store.
#pragma once

#include "imaging/image.h"

namespace zorva::imaging {

// 8-bit RGB: grey is repeated into the three channels, alpha dropped. The overloads that take the
// image convert it in its own buffer when the new pixels are no wider, so that only a widening
// (grey to colour, colour to colour with alpha) holds a second buffer; that one is taken from the
// budget in force, which throws BudgetExceeded when it does not fit.
Image to_rgb8(const Image& image);
Image to_rgb8(Image&& image);  // hands the buffer back when it already is 8-bit RGB

// 8-bit RGBA: a missing alpha channel becomes opaque.
Image to_rgba8(const Image& image);
Image to_rgba8(Image&& image);

// The same channels at 8 bits per sample (what the resampler works on).
Image to_8bit(const Image& image);
Image to_8bit(Image&& image);

}  // namespace zorva::imaging
