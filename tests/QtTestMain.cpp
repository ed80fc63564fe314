// Shared main of the test programs that need a QApplication. Tests run on
// the offscreen platform and never wait on a real modal dialog.
#include <gmock/gmock.h>
#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
