// The Tamrix executable: start-up only.
#include <QApplication>
#include <string>
#include <vector>

#include "document/EquationWindow.h"
#include "shell/DocumentWindow.h"
#include "shell/Startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tamrix");

  tamrix::DocumentWindow::SetFactory([] { return new tamrix::EquationWindow(); },
                                     [] { return tamrix::EquationWindow::Default(); });

  tamrix::Startup();
  // Documents opened from the desktop arrive as arguments (Qt has already
  // taken its own options out of argv).
  tamrix::OpenDocuments(std::vector<std::string>(argv + 1, argv + argc));
  const int result = app.exec();
  tamrix::Shutdown();
  return result;
}
