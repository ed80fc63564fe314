#include "shell/AboutWindow.h"

#include <QCoreApplication>
#include <filesystem>

#include "platform/ui/Seams.h"
#include "shell/App.h"

#ifndef TAMRIX_WEBSITE
// Each build setting defaults to empty, which switches its choice off: an empty website falls back
// to the README, and an empty README location is skipped.
#define TAMRIX_WEBSITE ""
#endif
#ifndef TAMRIX_README_FROM_BIN
#define TAMRIX_README_FROM_BIN ""
#endif
#ifndef TAMRIX_INSTALLED_README
#define TAMRIX_INSTALLED_README ""
#endif
#ifndef TAMRIX_SOURCE_README
#define TAMRIX_SOURCE_README ""
#endif

namespace tamrix {

namespace {
constexpr char kFileScheme[] = "file://";
}

AboutWindow::AboutWindow() : Window(Frame::Document) {
  Layout();
  CreateControls();
  AddMenuHandlers();
  Show();
}

std::string AboutWindow::ReadmePath(const std::string& programFolder) {
  // Kept empty when the setting is empty, so an unset setting never yields a candidate inside the
  // program folder itself.
  const std::string fromProgram = std::string(TAMRIX_README_FROM_BIN).empty()
                                      ? std::string()
                                      : programFolder + "/" + TAMRIX_README_FROM_BIN;
  for (const std::string& candidate :
       {fromProgram, std::string(TAMRIX_INSTALLED_README), std::string(TAMRIX_SOURCE_README)}) {
    std::error_code error;
    // The error_code overloads keep a missing or unreachable candidate from throwing; the first
    // regular file in the listed order wins.
    if (!candidate.empty() && std::filesystem::is_regular_file(candidate, error)) {
      return std::filesystem::weakly_canonical(candidate, error).string();
    }
  }
  return "";
}

std::string AboutWindow::ProductPageAddress() {
  const std::string configured = TAMRIX_WEBSITE;
  if (!configured.empty()) return configured;
  return kFileScheme + ReadmePath(QCoreApplication::applicationDirPath().toStdString());
}

std::string AboutWindow::AboutText() {
  return "A simple equation solver. It propagates known values through the equations and "
         "solves the rest by Newton\u2013Raphson iteration or bisection.\n"
         "\n"
         "Built with Qt 6, \u00a9 The Qt Company Ltd, used under the GNU LGPL v3.";
}

void AboutWindow::Layout() {
  SetTitle("Tamrix");
  SetContentSize(328, 267);
  SetResizable(false);
}

void AboutWindow::CreateControls() { CreateControls0(); }

void AboutWindow::CreateControls0() {
  staticText1_ = new Label(Content(), "StaticText1", AboutText(), {20, 54, 288, 135});
  staticText1_->SetMultiline(true);
  staticText1_->SetAlignment(Qt::AlignHCenter);
  staticText1_->SetTextSize(10);

  staticText2_ = new Label(Content(), "StaticText2", "Tamrix v31", {34, 11, 260, 36});
  staticText2_->SetAlignment(Qt::AlignHCenter);
  staticText2_->SetTextSize(24);

  gotoWebsiteButton_ = AddButton("GotoWebsiteButton", "Go to Website", {72, 197, 184, 20},
                                 kPlainButton, [this] { GotoWebsiteButton_Action(); });
  // Done is both the default and the cancel button, so Return and Escape close the window, and
  // focus starts on it.
  gotoWebsiteButton1_ =
      AddButton("GotoWebsiteButton1", "Done", {72, 227, 184, 20}, kDefaultButton | kCancelButton,
                [this] { GotoWebsiteButton1_Action(); });

  setTabOrder(gotoWebsiteButton_, gotoWebsiteButton1_);
  gotoWebsiteButton1_->setFocus();
}

void AboutWindow::GotoWebsiteButton_Action() {
  const std::string address = ProductPageAddress();
  if (!Seams::Current().showURL(address)) {
    const std::string scheme = kFileScheme;
    if (address.rfind(scheme, 0) != 0) {
      Seams::Current().messageBox("The page " + address + " could not be opened.");
    } else if (address.size() > scheme.size()) {
      Seams::Current().messageBox("The README could not be opened. It is the file " +
                                  address.substr(scheme.size()));
    } else {
      Seams::Current().messageBox("The README was not found with the program.");
    }
  }
  // Runs whether or not the page opened, after any message.
  Close();
}

void AboutWindow::GotoWebsiteButton1_Action() { Close(); }

void AboutWindow::AddMenuHandlers() {
  AddMenuHandler("FileClose", [this] { return FileClose_Action(); });
}

void AboutWindow::Event_EnableMenuItems() {
  if (MenuItem* item = FileClose()) item->Enable();
}

bool AboutWindow::FileClose_Action() {
  Close();
  return true;
}

}  // namespace tamrix
