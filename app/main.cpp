// The Tamrix executable: start-up only.
#include <QApplication>
#include <cstdlib>

#include "document/EquationWindow.h"
#include "shell/DocumentRequest.h"
#include "shell/DocumentWindow.h"
#include "shell/InstanceChannel.h"
#include "shell/Startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tamrix");

  // Documents opened from the desktop arrive as arguments (Qt has already
  // taken its own options out of argv), with the folder to take relative
  // ones against: a program already running takes them from another folder.
  const tamrix::DocumentRequest launch = tamrix::DocumentRequest::FromCommandLine(argc, argv);

  // One program per user: a later launch hands its documents (or, with
  // none, its wish for a new window) to the program already running. With
  // no folder private to the user for the channel, every launch runs on its
  // own.
  tamrix::InstanceChannel channel(tamrix::InstanceChannel::DefaultName());
  if (channel.HandOff(launch)) return 0;

  tamrix::DocumentWindow::SetFactory([] { return new tamrix::EquationWindow(); },
                                     [] { return tamrix::EquationWindow::Default(); });

  // A launch whose documents all failed to open has said why and ends, as
  // the program does when its last window closes.
  int result = EXIT_FAILURE;
  if (tamrix::Startup(launch)) {
    channel.Listen(tamrix::ReceiveDocuments);
    result = app.exec();
  }
  tamrix::Shutdown();
  return result;
}
