#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace tamrix {

// Writes one of the engine's short constant texts (a type, tag, kind or
// operator text) into a string field, leaving a field that already holds it
// untouched. Inlined where the text is a constant, this compiles to a few
// stores (a shorter text overwrites the field and cuts it; a longer one is
// moved in from a string made from it); a plain assignment goes through the
// general replace routine, which dominated the solver passes and the parse.
[[gnu::always_inline]] inline void SetShortText(std::string& field, std::string_view text) {
  const size_t size = text.size();
  const size_t old = field.size();
  if (old == size && std::memcmp(field.data(), text.data(), size) == 0) return;
  if (old >= size) {
    // Within the present length: overwrite, then cut to size.
    std::memcpy(field.data(), text.data(), size);
    if (old > size) field.erase(size);
    return;
  }
  field = std::string(text);
}

}  // namespace tamrix
