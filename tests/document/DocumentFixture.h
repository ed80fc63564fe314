#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/EquationWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Seams.h"
#include "platform/ui/TabPanel.h"
#include "platform/ui/TextField.h"
#include "shell/FileTypes.h"
#include "shell/TamrixBar.h"
#include "shell/YesNoCancelWindow.h"
#include "tests/support/FindControl.h"
#include "tests/support/ScopedSeams.h"

namespace tamrix {

// A fresh document window with seams that answer at once; helpers that act
// as the user does through the lists' events.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FileTypes::Initialize();
    seams_->messageBox = [this](const std::string& message) { messages.push_back(message); };
    window = new EquationWindow();
  }
  void TearDown() override {
    if (window) {
      window->modified = false;
      window->Close();
    }
    QApplication::processEvents();
  }

  ListBox* Equations() { return window->theEquations(); }
  ListBox* Variables() { return window->theVariables(); }
  std::string Status() { return window->theStatus()->Text(); }

  // Types `text` into equation row `row` and finishes the edit.
  void TypeEquation(int row, const std::string& text) {
    while (Equations()->ListCount() <= row) Equations()->AddRow();
    Equations()->SetCell(row, 1, text);
    window->theEquations_CellAction(row, 1);
  }
  // Types each equation into the next trailing row.
  void TypeEquations(const std::vector<std::string>& lines) {
    for (const auto& line : lines) TypeEquation(Equations()->ListCount() - 1, line);
  }
  int RowOf(const std::string& name) {
    for (int r = 0; r < Variables()->ListCount(); ++r) {
      if (Variables()->Cell(r, 2) == name) return r;
    }
    return -1;
  }
  // Types `text` into the Input cell of the row named `name`.
  void TypeInput(const std::string& name, const std::string& text) {
    const int row = RowOf(name);
    ASSERT_GE(row, 0) << name;
    Variables()->SetCell(row, 1, text);
    window->theVariables_CellAction(row, 1);
  }
  std::string Output(const std::string& name) {
    const int row = RowOf(name);
    return row < 0 ? "<no row>" : Variables()->Cell(row, 3);
  }
  std::string Mark(const std::string& name) {
    const int row = RowOf(name);
    return row < 0 ? "<no row>" : Variables()->Cell(row, 0);
  }
  // Presses Escape as the next long computation starts: the key waits in
  // the event queue until the computation first lets events through.
  void PressEscapeSoon() {
    QApplication::postEvent(window,
                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  }
  // Work long enough to be stopped. Twelve squares that are -1, every one
  // guessed: Newton fails, and the retry walk tries every way of leaving up
  // to four guesses out.
  void TypeUnsolvableGuesses() {
    std::vector<std::string> lines;
    for (int i = 1; i <= 12; ++i) lines.push_back("x" + std::to_string(i) + "^2 = -1");
    TypeEquations(lines);
    for (int i = 1; i <= 12; ++i) {
      Variables()->SetCell(RowOf("x" + std::to_string(i)), 1, "?1");
    }
  }
  // A "???" whose search tries every combination of 24 other variables.
  void TypeLongUndeterminedSum() {
    std::string sum = "a = b0";
    for (int i = 1; i < 24; ++i) sum += " + b" + std::to_string(i);
    TypeEquations({sum});
  }
  // A graph of 100,000 points.
  void SetUpLongGraph() {
    TypeEquations({"y = 2*x"});
    TypeInput("x", "1");
    window->theXVbl()->SetText("x");
    window->theXStart()->SetText("0");
    window->theXFinish()->SetText("99999");
    window->theXStep()->SetText("1");
    window->theYExpression(0)->SetText("y");
  }
  // The dialogs a test saw: the save questions asked (their texts),
  // whether one was asked while work ran, and how many other dialogs
  // opened.
  struct Dialogs {
    std::vector<std::string> questions;
    bool askedWhileBusy = false;
    int others = 0;
  };
  // Answers every save question with `answer` ("yes", "no" or "cancel")
  // and closes any other dialog at once, noting each in `dialogs`.
  void AnswerQuestions(const std::string& answer, Dialogs& dialogs) {
    seams_->runModal = [answer, &dialogs](Window& dialog) {
      auto* question = dynamic_cast<YesNoCancelWindow*>(&dialog);
      if (!question) {
        ++dialogs.others;
        dialog.Close();
        return;
      }
      dialogs.questions.push_back(question->theQuery()->Text());
      dialogs.askedWhileBusy = dialogs.askedWhileBusy || BusyScope::Active();
      if (answer == "yes") FindControl<PushButton>(*question, "YesButton")->click();
      if (answer == "no") FindControl<PushButton>(*question, "NoButton")->click();
      if (answer == "cancel") FindControl<PushButton>(*question, "CancelButton")->click();
    };
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int r = 0; r < Variables()->ListCount(); ++r) names.push_back(Variables()->Cell(r, 2));
    return names;
  }

  ScopedSeams seams_;
  EquationWindow* window = nullptr;
  std::vector<std::string> messages;
};

// The same, with the window shown and active under an application object
// that holds the program's menu bar, so that menu commands and their keys
// reach the window as they do in the program.
class MenuWindowTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    application_.SetMenuBar(TamrixBar::Default());
    window->Show();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
  }

  Application application_;
};

// The same, with a folder of its own for the files a test writes.
class DocumentFolderTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    dir_ =
        std::filesystem::temp_directory_path() / ("tamrix_document_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    DocumentTest::TearDown();
    std::filesystem::remove_all(dir_);
  }
  std::shared_ptr<FolderItem> Item(const std::string& name) {
    return std::make_shared<FolderItem>((dir_ / name).string());
  }
  static std::string Read(const std::shared_ptr<FolderItem>& file) {
    std::ifstream in(file->AbsolutePath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
};

}  // namespace tamrix
