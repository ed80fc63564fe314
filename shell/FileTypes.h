#pragma once

#include "platform/core/FileType.h"

namespace tamrix::FileTypes {

// Builds the two file types (start-up); later calls change nothing.
void Initialize();
// Releases them (exit).
void Release();

// The plain-text type: name "text", no extension, Mac type "TEXT".
const FileType& Text();
// The document type: name "tamrix", extension ".eqns".
const FileType& Tamrix();

}  // namespace tamrix::FileTypes
