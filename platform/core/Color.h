/*
 * Holds a colour as one 0xRRGGBB integer: the constructor drops any bits above the lowest 24,
 * FromRGB clamps each channel to 0–255 before packing them, and the getters shift and mask each
 * channel back out.
 */
#pragma once

#include <cstdint>

namespace tamrix {

// A 24-bit colour, 0xRRGGBB.
struct Color {
  uint32_t rgb = 0;

  constexpr Color() = default;
  constexpr explicit Color(uint32_t value) : rgb(value & 0xFFFFFFu) {}
  // For example, FromRGB(300, -5, 128) clamps to 255, 0 and 128 and gives 0xFF0080.
  static constexpr Color FromRGB(int red, int green, int blue) {
    return Color((static_cast<uint32_t>(Clamp(red)) << 16) |
                 (static_cast<uint32_t>(Clamp(green)) << 8) | static_cast<uint32_t>(Clamp(blue)));
  }

  constexpr int Red() const { return static_cast<int>((rgb >> 16) & 0xFF); }
  constexpr int Green() const { return static_cast<int>((rgb >> 8) & 0xFF); }
  constexpr int Blue() const { return static_cast<int>(rgb & 0xFF); }

  friend constexpr bool operator==(Color a, Color b) { return a.rgb == b.rgb; }

 private:
  static constexpr int Clamp(int c) { return c < 0 ? 0 : (c > 255 ? 255 : c); }
};

}  // namespace tamrix
