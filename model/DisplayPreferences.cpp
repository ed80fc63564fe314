#include "model/DisplayPreferences.h"

#include <utility>

namespace tamrix {

// One layout for every version: the version is not read.
void DisplayPreferences::writeTo(BinaryStream& stream, int32_t /*version*/) const {
  stream.WritePString(font);
  stream.WriteSingle(textSize);
  stream.WriteInt32(winTop);
  stream.WriteInt32(winLeft);
  stream.WriteInt32(winWidth);
  stream.WriteInt32(winHeight);
  stream.WritePString(eqColWidths);
  stream.WritePString(vbColWidths);
}

void DisplayPreferences::readFrom(BinaryStream& stream, int32_t /*version*/) {
  // Everything is read before anything is stored, so a stream that ends
  // part-way changes nothing.
  DisplayPreferences read;
  read.font = stream.ReadPString();
  read.textSize = stream.ReadSingle();
  read.winTop = stream.ReadInt32();
  read.winLeft = stream.ReadInt32();
  read.winWidth = stream.ReadInt32();
  read.winHeight = stream.ReadInt32();
  read.eqColWidths = stream.ReadPString();
  read.vbColWidths = stream.ReadPString();
  font = std::move(read.font);
  textSize = read.textSize;
  winTop = read.winTop;
  winLeft = read.winLeft;
  winWidth = read.winWidth;
  winHeight = read.winHeight;
  eqColWidths = std::move(read.eqColWidths);
  vbColWidths = std::move(read.vbColWidths);
}

}  // namespace tamrix
