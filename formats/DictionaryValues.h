#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Color.h"

namespace tamrix {

class Dictionary;

// Checked reads of the dictionaries that graphs are stored as. Each throws
// std::invalid_argument when the key is missing or its value is of a kind
// that does not convert: a colour may be stored as a colour or an integer
// (only its low 24 bits count), a number as an integer or a double, an
// integer as a double (rounded and saturated).
Color RequireColor(const Dictionary& d, const std::string& key);
std::string RequireString(const Dictionary& d, const std::string& key);
double RequireNumber(const Dictionary& d, const std::string& key);
int32_t RequireInteger(const Dictionary& d, const std::string& key);
std::shared_ptr<Dictionary> RequireDictionary(const Dictionary& d, const std::string& key);

}  // namespace tamrix
