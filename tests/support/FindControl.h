#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

namespace tamrix {

// The control of `window` with the object name `name` (the name the window
// gives it, "OKButton", "theEntry"), found through Qt's widget tree. Throws,
// failing the test, when the window has no such control of type T.
template <typename T>
T* FindControl(const QObject& window, const char* name) {
  T* control = window.findChild<T*>(QString::fromLatin1(name));
  if (!control) throw std::logic_error(std::string("no control named ") + name);
  return control;
}

}  // namespace tamrix
