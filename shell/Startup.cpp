#include "shell/Startup.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/FileStreams.h"
#include "platform/core/Hooks.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/Seams.h"
#include "platform/ui/WindowList.h"
#include "shell/AboutWindow.h"
#include "shell/App.h"
#include "shell/DocumentWindow.h"
#include "shell/FileTypes.h"
#include "shell/TamrixBar.h"

namespace tamrix {

namespace {
std::unique_ptr<App>& TheApp() {
  static std::unique_ptr<App> app;
  return app;
}

// Why a request's empty path opens nothing.
constexpr char kEmptyName[] = "is an empty name";

// How many messages a list of what could not be opened shows in full; a
// longer one ends with the count of the rest, so that the box fits on the
// screen.
constexpr size_t kListedMessages = 20;

// `message` on one line: a line break or another control character (which
// a file's name may hold) is written as an escape, "\n", "\r", "\t" or
// "\x" and two hexadecimal digits, and a backslash as two, so that each
// message of a list stays one line that says which file it is about.
std::string OnOneLine(const std::string& message) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line;
  line.reserve(message.size());
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xF];
    } else {
      line += c;
    }
  }
  return line;
}

// While a request's documents open: the messages that would each stop for
// the user are gathered, to be shown as one when all have been tried, one
// line each.
class GatheredMessages {
 public:
  GatheredMessages() : show_(std::move(Seams::Current().messageBox)) {
    Seams::Current().messageBox = [this](const std::string& message) {
      messages_.push_back(message);
    };
    ++active_;
  }
  ~GatheredMessages() { Restore(); }
  GatheredMessages(const GatheredMessages&) = delete;
  GatheredMessages& operator=(const GatheredMessages&) = delete;

  // Puts the message box back and shows in it what was gathered, if
  // anything, as one message.
  void Show() {
    const std::vector<std::string> messages = std::move(messages_);
    Restore();
    if (messages.empty()) return;
    const size_t listed = std::min(messages.size(), kListedMessages);
    std::string text;
    for (size_t i = 0; i < listed; ++i) {
      if (i > 0) text += '\n';
      text += OnOneLine(messages[i]);
    }
    if (messages.size() > listed) {
      text +=
          "\nand " + std::to_string(messages.size() - listed) + " more files could not be opened.";
    }
    Seams::Current().messageBox(text);
  }

  // Documents are being opened.
  static bool Active() { return active_ > 0; }

 private:
  void Restore() {
    if (restored_) return;
    restored_ = true;
    Seams::Current().messageBox = std::move(show_);
    --active_;
  }

  std::function<void(const std::string&)> show_;
  std::vector<std::string> messages_;
  bool restored_ = false;
  static inline int active_ = 0;
};

}  // namespace

bool Startup(const DocumentRequest& launch) {
  InitFileTypes();
  NewAppInstance();
  ApplicationAddMenuHandlers();
  if (launch.paths.empty()) {
    MakeDefaultView();
  } else {
    OpenDocuments(launch);
  }
  return WindowList::Count() > 0;
}

void InitFileTypes() { FileTypes::Initialize(); }

void NewAppInstance() {
  auto& app = TheApp();
  if (!app) app = std::make_unique<App>();
  app->SetMenuBar(TamrixBar::Default());
}

void ApplicationAddMenuHandlers() {
  App* app = App::Default();
  if (!app) return;
  app->AddMenuHandler("FileNew", [app] { return app->FileNew_Action(); });
  app->AddMenuHandler("FileOpen", [app] { return app->FileOpen_Action(); });
  app->AddMenuHandler("ViewAboutTamrix", [app] { return app->ViewAboutTamrix_Action(); });
}

void MakeDefaultView() {
  if (DocumentWindow::HasFactory()) {
    DocumentWindow::Default();
  } else {
    new AboutWindow();
  }
}

void OpenDocuments(const DocumentRequest& request) {
  App* app = App::Default();
  if (!app) return;
  GatheredMessages messages;
  App::Batch batch;
  for (const std::string& path : request.paths) {
    BackgroundTasks();
    // An empty name names no file: not the request's folder.
    if (path.empty()) {
      Seams::Current().messageBox(UnableToReadMessage("\"\"", kEmptyName));
    } else if (const std::string absolute = request.Resolve(path); absolute.empty()) {
      Seams::Current().messageBox(kUnableToReadFile + path);
    } else {
      app->Event_OpenDocument(std::make_shared<FolderItem>(absolute));
    }
  }
  batch.End();
  messages.Show();
}

void ReceiveDocuments(const DocumentRequest& request) {
  // Not in the middle of a solve, nor under a question the user must
  // answer first, nor amid the documents of another request: later.
  if (BusyScope::Active() || QApplication::activeModalWidget() || GatheredMessages::Active()) {
    constexpr int kRetryMs = 100;
    QTimer::singleShot(kRetryMs, qApp, [request] { ReceiveDocuments(request); });
    return;
  }
  App* app = App::Default();
  if (!app) return;
  if (request.paths.empty()) {
    app->FileNew_Action();
  } else {
    OpenDocuments(request);
  }
  if (Window* front = WindowList::Front()) front->Show();
}

void Shutdown() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  while (WindowList::Count() > 0) delete WindowList::At(0);
  FileTypes::Release();
  TheApp().reset();
  TamrixBar::Release();
}

}  // namespace tamrix
