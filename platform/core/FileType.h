#pragma once

#include <string>

namespace tamrix {

// A kind of file: a name, its extensions (";"-separated, each with its
// point, such as ".eqns") and the Mac type and creator codes.
struct FileType {
  std::string name;
  std::string extensions;
  std::string macType;
  std::string macCreator;

  // The type as a file dialog filter: "tamrix (*.eqns)", or "text (*)" for a
  // type without extensions.
  std::string ToString() const;
};

}  // namespace tamrix
