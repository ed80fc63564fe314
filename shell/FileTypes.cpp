/*
 * Keeps the two file types in module-level unique_ptrs built on demand. Text and Tamrix call
 * Initialize when theirs is absent, so they work before start-up and after Release, and rebuild
 * the type then.
 */
#include "shell/FileTypes.h"

#include <memory>

namespace tamrix::FileTypes {

namespace {
std::unique_ptr<FileType> pText;
std::unique_ptr<FileType> pTamrix;
}  // namespace

void Initialize() {
  // Each type is built only when absent, so a repeated Initialize keeps the existing objects and
  // any references already handed out.
  if (!pText) {
    pText = std::make_unique<FileType>();
    pText->name = "text";
    pText->extensions = "";
    pText->macType = "TEXT";
    pText->macCreator = "R*ch";
  }
  if (!pTamrix) {
    pTamrix = std::make_unique<FileType>();
    pTamrix->name = "tamrix";
    pTamrix->extensions = ".eqns";
    pTamrix->macType = "";
    pTamrix->macCreator = "";
  }
}

void Release() {
  pText.reset();
  pTamrix.reset();
}

const FileType& Text() {
  if (!pText) Initialize();
  return *pText;
}

const FileType& Tamrix() {
  if (!pTamrix) Initialize();
  return *pTamrix;
}

}  // namespace tamrix::FileTypes
