/*
 * Holds the two installed factories in function-local statics and hands out windows only through
 * them, so the shell never names the concrete class. Both factories stay empty until SetFactory
 * fills them.
 */
#include "shell/DocumentWindow.h"

#include <utility>

#include "shell/FileTypes.h"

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

FileDialogRequest DocumentWindow::OpenRequest() {
  FileDialogRequest request;
  request.title = "Specify a file to load equations and variables from";
  // Documents are suggested with ".tamrix" as well as the type's ".eqns".
  FileType documents = FileTypes::Tamrix();
  // Changes the extension list on a copy, so the shared Tamrix type keeps ".eqns" alone.
  documents.extensions = ".eqns;.tamrix";
  request.filter = documents.ToString();
  return request;
}

void DocumentWindow::SetFactory(Factory create, Factory defaultInstance) {
  Create() = std::move(create);
  DefaultInstance() = std::move(defaultInstance);
}

bool DocumentWindow::HasFactory() { return static_cast<bool>(Create()); }

DocumentWindow* DocumentWindow::New() { return Create() ? Create()() : nullptr; }

DocumentWindow* DocumentWindow::Default() {
  // Prefers the default-instance factory and otherwise falls back to New, which is nullptr without
  // a create factory.
  if (DefaultInstance()) return DefaultInstance()();
  return New();
}

}  // namespace tamrix
