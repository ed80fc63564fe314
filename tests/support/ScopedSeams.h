#pragma once

#include <QImage>
#include <QPoint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Seams.h"
#include "platform/ui/Window.h"

namespace tamrix {

// Seams that answer at once, never showing anything: message boxes are
// dropped, a modal run closes the window as its close box would, file
// dialogs and the colour picker are cancelled, two fonts ("Courier",
// "Helvetica"), a 1280 by 800 screen (every screen), addresses and pictures
// go nowhere.
inline Seams ImmediateSeams() {
  Seams seams;
  seams.messageBox = [](const std::string&) {};
  seams.runModal = [](Window& window) { window.Close(); };
  seams.openFile = [](const FileDialogRequest&) { return std::shared_ptr<FolderItem>(); };
  seams.saveFile = [](const FileDialogRequest&) { return std::shared_ptr<FolderItem>(); };
  seams.selectColor = [](Color&, const std::string&) { return false; };
  seams.fontNames = [] { return std::vector<std::string>{"Courier", "Helvetica"}; };
  seams.screenSize = [] { return ScreenSize{1280, 800}; };
  seams.screenAt = [](const QPoint&) { return ScreenSize{1280, 800}; };
  seams.showURL = [](const std::string&) { return false; };
  seams.setClipboardPicture = [](const QImage&) {};
  return seams;
}

// Installs a set of seams for its lifetime, then puts the previous set back:
//
//   ScopedSeams seams;                      // ImmediateSeams()
//   seams->runModal = [](Window& dialog) {  // "press" a button at once
//     dialog.findChild<PushButton*>("NoButton")->click();
//   };
//   seams->openFile = [&](const FileDialogRequest&) { return file; };
class ScopedSeams {
 public:
  explicit ScopedSeams(Seams seams = ImmediateSeams())
      : saved_(std::exchange(Seams::Current(), std::move(seams))) {}
  ~ScopedSeams() { Seams::Current() = std::move(saved_); }
  ScopedSeams(const ScopedSeams&) = delete;
  ScopedSeams& operator=(const ScopedSeams&) = delete;

  Seams* operator->() { return &Seams::Current(); }
  Seams& operator*() { return Seams::Current(); }

 private:
  Seams saved_;
};

}  // namespace tamrix
