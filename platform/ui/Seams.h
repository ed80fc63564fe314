#pragma once

#include <QImage>
#include <QPoint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Color.h"
#include "platform/core/FolderItem.h"

namespace tamrix {

class Window;

// Everything that would stop and wait for the user, or reach outside the
// program: message boxes, modal runs, file dialogs, the colour picker, and a
// few read-outs of the desktop. Code calls them through Seams::Current();
// production uses Qt's, a test installs functions that answer at once.
struct FileDialogRequest {
  std::string title;
  // A FileType::ToString() filter ("tamrix (*.eqns)"); empty for any file.
  std::string filter;
  // Save dialogs: the name offered, and the extension (without its dot)
  // that the dialog adds to a name typed without one; empty: none.
  std::string suggestedName;
  std::string defaultSuffix;
  // The folder the dialog starts in; empty: see Seams::StartFolder.
  std::string folder;
  // Save dialogs: why the file at `path` may not be chosen, or "" when it
  // may. The dialog tells a refused choice to the user and stays open, before
  // it would ask whether to replace an existing file. Unset: any file.
  std::function<std::string(const std::string& path)> refuse;
};

// The part of a screen that windows may use (without the desktop's panels
// and docks): its size, and where it starts.
struct ScreenSize {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
};

struct Seams {
  // Shows a message and waits for the user to dismiss it.
  std::function<void(const std::string& message)> messageBox;
  // Shows `window` modally and returns once it has closed.
  std::function<void(Window& window)> runModal;
  // The chosen file, or nullptr when the dialog was cancelled.
  std::function<std::shared_ptr<FolderItem>(const FileDialogRequest&)> openFile;
  std::function<std::shared_ptr<FolderItem>(const FileDialogRequest&)> saveFile;
  // Lets the user pick a colour starting from `color`; false when cancelled
  // (then `color` is unchanged).
  std::function<bool(Color& color, const std::string& prompt)> selectColor;
  // Installed font family names, in the platform's order.
  std::function<std::vector<std::string>()> fontNames;
  // The area that windows may use on the main screen, in pixels.
  std::function<ScreenSize()> screenSize;
  // The same for the screen at `at` (a point of the desktop), the main
  // screen when no screen holds the point.
  std::function<ScreenSize(const QPoint& at)> screenAt;
  // Hands an address to the browser; false when that failed.
  std::function<bool(const std::string& url)> showURL;
  // Puts a picture on the clipboard.
  std::function<void(const QImage& picture)> setClipboardPicture;

  // The folder of the file last chosen in a file dialog; empty before the
  // first choice.
  std::string lastFolder;
  // Where a file dialog for `request` starts: the request's folder, else
  // the folder last used, else the user's home folder.
  std::string StartFolder(const FileDialogRequest& request) const;

  // The set in use.
  static Seams& Current();
  // Qt's dialogs and desktop services.
  static Seams Production();
};

}  // namespace tamrix
