#pragma once

#include <cstdint>
#include <string>

namespace tamrix::testing {

// Damages text as a careless edit or a failing disk might, the same way on
// every run: `kind` 0 replaces one byte by a markup character or a stray
// byte, 1 cuts out a run, 2 splices in a piece of `donor`.
class Damage {
 public:
  explicit Damage(uint32_t seed) : seed_(seed) {}

  uint32_t Next() {
    seed_ = seed_ * 1103515245u + 12345u;
    return seed_ >> 8;
  }

  std::string operator()(std::string text, const std::string& donor, int kind) {
    static constexpr char kReplacements[] = "<>&/=\"'!?[]#;x0 \t\r\n\xFF-";
    if (text.empty() || donor.empty()) return text;
    const size_t at = Next() % text.size();
    switch (kind % 3) {
      case 0: text[at] = kReplacements[Next() % (sizeof kReplacements - 1)]; break;
      case 1: text.erase(at, Next() % 40); break;
      default: text.insert(at, donor.substr(Next() % donor.size(), Next() % 60)); break;
    }
    return text;
  }

 private:
  uint32_t seed_;
};

}  // namespace tamrix::testing
