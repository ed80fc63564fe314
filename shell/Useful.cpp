/*
 * Converts a color to and from text: three decimal components, red, green and blue, joined by
 * commas.
 */
#include "shell/Useful.h"

#include "platform/core/Text.h"

namespace tamrix::Useful {

std::string ColorToString(Color color) {
  // rgb holds red in bits 16 to 23: 0x1E90FF gives "30,144,255".
  const int red = static_cast<int>((color.rgb >> 16) & 255);
  const int green = static_cast<int>((color.rgb >> 8) & 255);
  const int blue = static_cast<int>(color.rgb & 255);
  return Str(red) + "," + Str(green) + "," + Str(blue);
}

Color StringToColor(const std::string& text) {
  const int red = ToInt32(Val(NthField(text, ",", 1)));
  const int green = ToInt32(Val(NthField(text, ",", 2)));
  const int blue = ToInt32(Val(NthField(text, ",", 3)));
  return Color::FromRGB(red, green, blue);  // clamps each to 0..255
}

}  // namespace tamrix::Useful
