/*
 * Turns bytes into standard Base64 text, optionally wrapped into lines joined by CRLF, and turns
 * such text back into bytes. The encoder packs each three input bytes into a 24-bit group and
 * writes four alphabet digits; the decoder feeds six bits per digit into an accumulator and emits
 * a byte each time eight bits are ready.
 */
#include "formats/Base64.h"

#include <cstdint>

#include "platform/core/Hooks.h"

namespace tamrix {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string EncodeBase64(std::string_view bytes, int lineWidth) {
  std::string plain;
  plain.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size())
      group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    plain += kAlphabet[(group >> 18) & 63];
    plain += kAlphabet[(group >> 12) & 63];
    // A short last group is padded: one byte gives two '=', two bytes give one; for example "M"
    // encodes as "TQ==".
    plain += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
    plain += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  // A width of zero or less leaves the text on one line.
  if (lineWidth <= 0) return plain;
  std::string wrapped;
  for (size_t at = 0; at < plain.size(); at += static_cast<size_t>(lineWidth)) {
    BackgroundTasks();
    if (at > 0) wrapped += "\r\n";
    // Appending past the end takes only what remains, so the last line may be shorter.
    wrapped.append(plain, at, static_cast<size_t>(lineWidth));
  }
  return wrapped;
}

std::string DecodeBase64(std::string_view text) {
  std::string bytes;
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    // Decoding stops at the first padding sign; characters outside the alphabet, such as line
    // breaks, are skipped, so wrapped text decodes unchanged.
    if (c == '=') break;
    const int digit = Digit(c);
    if (digit < 0) continue;
    group = (group << 6) | static_cast<uint32_t>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Bits already emitted stay in `group` but are masked off here, so the shifts that push them
      // out cause no harm.
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

}  // namespace tamrix
