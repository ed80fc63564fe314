/*
 * Builds a launch's request from argv and the working folder, and resolves relative paths against
 * that folder.
 */
#include "shell/DocumentRequest.h"

#include <filesystem>
#include <system_error>

namespace tamrix {

DocumentRequest DocumentRequest::FromCommandLine(int argc, char** argv) {
  DocumentRequest request;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  // A folder that cannot be read or is not absolute stays empty, so Resolve then gives "" for
  // relative names. With folder "/home/a", "x.eqns" resolves to "/home/a/x.eqns".
  if (!error && folder.is_absolute()) request.folder = folder.string();
  for (int i = 1; i < argc; ++i) request.paths.emplace_back(argv[i]);
  return request;
}

std::string DocumentRequest::Resolve(const std::string& path) const {
  if (!path.empty() && path[0] == '/') return path;
  if (folder.empty() || folder[0] != '/') return {};
  return folder + "/" + path;
}

}  // namespace tamrix
