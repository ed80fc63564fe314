#include "shell/DocumentWindow.h"

#include <utility>

namespace tamrix {

namespace {
DocumentWindow::Factory& Create() {
  static DocumentWindow::Factory factory;
  return factory;
}
DocumentWindow::Factory& DefaultInstance() {
  static DocumentWindow::Factory factory;
  return factory;
}
}  // namespace

void DocumentWindow::SetFactory(Factory create, Factory defaultInstance) {
  Create() = std::move(create);
  DefaultInstance() = std::move(defaultInstance);
}

bool DocumentWindow::HasFactory() { return static_cast<bool>(Create()); }

DocumentWindow* DocumentWindow::New() { return Create() ? Create()() : nullptr; }

DocumentWindow* DocumentWindow::Default() {
  if (DefaultInstance()) return DefaultInstance()();
  return New();
}

}  // namespace tamrix
