#pragma once

#include <string>

namespace tamrix {

// Whether `path` is an absolute path of a folder (not a link to one) of the
// user's own that no one else may enter, list or write to.
bool IsPrivateFolder(const std::string& path);

// The folder in which saves keep what they need beside the file they write
// (the records of saves under way, recovery copies): "tamrix" in the user's
// state folder ($XDG_STATE_HOME, else .local/state in the home folder), made
// with the folders above it, each private (mode 0700), where missing.
// Where no such folder is the user's alone, the folder "tamrix-<user
// id>-state" in $TMPDIR (or /tmp), made private; "" when that is not the
// user's alone either.
std::string PrivateStateFolder();

}  // namespace tamrix
