#pragma once

#include <string>
#include <vector>

namespace tamrix {

// What a launch of the program asks for: the documents named on its command
// line, exactly as given (bytes: a name may hold a line feed or bytes that
// are not UTF-8), and the folder the launch was started in, against which a
// relative name is taken. A request that names no document asks for a new
// window.
struct DocumentRequest {
  // Absolute; empty when the launch could not tell its folder.
  std::string folder;
  std::vector<std::string> paths;

  // Arguments 1 to argc - 1 and the current folder.
  static DocumentRequest FromCommandLine(int argc, char** argv);

  // The absolute path of `path`: as it stands when it is absolute, else
  // taken against `folder`. Empty when it is relative and there is no
  // folder to take it against.
  std::string Resolve(const std::string& path) const;

  bool operator==(const DocumentRequest&) const = default;
};

}  // namespace tamrix
