#pragma once

#include <cstdint>
#include <string>

#include "platform/core/BinaryStream.h"

namespace tamrix {

// How a document's window looks: the font and text size of its lists, the
// column widths of each list and the window's frame. Stored in documents.
class DisplayPreferences {
 public:
  virtual ~DisplayPreferences() = default;

  std::string font;
  float textSize = 0;
  std::string eqColWidths;
  std::string vbColWidths;
  int32_t winLeft = 0;
  int32_t winTop = 0;
  int32_t winWidth = 0;
  int32_t winHeight = 0;

  // The record at the stream's position: font, textSize, winTop, winLeft,
  // winWidth, winHeight, eqColWidths, vbColWidths. One layout for every
  // version. Throws StreamError when a text is longer than 255 bytes.
  virtual void writeTo(BinaryStream& stream, int32_t version) const;
  // Reads the record; when the stream ends early it throws StreamError and
  // leaves every field as it was.
  virtual void readFrom(BinaryStream& stream, int32_t version);
};

}  // namespace tamrix
