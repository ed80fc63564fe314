#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace tamrix {

// Writes one of the engine's short constant texts (a type, tag, kind or
// operator text) into a string field, leaving a field that already holds it
// untouched. Inlined where the text is a constant, moving in a string made
// from it compiles to a few stores; a plain assignment goes through the
// general replace routine, which dominated the solver passes and the parse.
[[gnu::always_inline]] inline void SetShortText(std::string& field, std::string_view text) {
  const size_t size = text.size();
  if (field.size() == size && std::memcmp(field.data(), text.data(), size) == 0) return;
  field = std::string(text);
}

}  // namespace tamrix
