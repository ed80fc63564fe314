// The Tamrix executable: start-up only.
#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tamrix");
  // The document window is not built yet: start the application and leave.
  return 0;
}
