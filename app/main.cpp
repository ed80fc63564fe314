// The Tamrix executable: start-up only.
#include <QApplication>
#include <string>
#include <vector>

#include "document/EquationWindow.h"
#include "platform/core/FolderItem.h"
#include "shell/DocumentWindow.h"
#include "shell/InstanceChannel.h"
#include "shell/Startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tamrix");

  // Documents opened from the desktop arrive as arguments (Qt has already
  // taken its own options out of argv), each made absolute here: a program
  // already running takes them from another folder.
  std::vector<std::string> documents;
  for (int i = 1; i < argc; ++i) documents.push_back(tamrix::FolderItem(argv[i]).AbsolutePath());

  // One program per user: a later launch hands its documents (or, with
  // none, its wish for a new window) to the program already running.
  tamrix::InstanceChannel channel(tamrix::InstanceChannel::DefaultName());
  if (channel.HandOff(documents)) return 0;

  tamrix::DocumentWindow::SetFactory([] { return new tamrix::EquationWindow(); },
                                     [] { return tamrix::EquationWindow::Default(); });

  tamrix::Startup();
  channel.Listen(tamrix::ReceiveDocuments);
  tamrix::OpenDocuments(documents);
  const int result = app.exec();
  tamrix::Shutdown();
  return result;
}
