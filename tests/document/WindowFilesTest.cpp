// The document window and its file: the title, one window per file, the
// name Save As gives, and the questions of a quit.
#include <filesystem>
#include <map>

#include "DocumentFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/WindowList.h"
#include "shell/YesNoCancelWindow.h"
#include "tests/support/FindControl.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;

class WindowFiles : public DocumentFolderTest {
 protected:
  bool SaveAs(EquationWindow* target, const std::shared_ptr<FolderItem>& file) {
    seams_->saveFile = [file](const FileDialogRequest& request) {
      EXPECT_EQ(request.defaultSuffix, "eqns");
      return file;
    };
    return target->SaveEverything(true);
  }
  static Window* FrontDocumentWindow() {
    for (int i = 0; i < WindowList::Count(); ++i) {
      if (auto* document = dynamic_cast<EquationWindow*>(WindowList::At(i))) return document;
    }
    return nullptr;
  }
  static bool Marked(EquationWindow* target) {
    return target->isWindowModified() && target->windowTitle().endsWith("[*]");
  }
};

TEST_F(WindowFiles, TheTitleNamesTheFileAndMarksUnsavedChanges) {
  EXPECT_EQ(window->Title(), "Equation Window");
  EXPECT_FALSE(window->isWindowModified());
  TypeEquations({"a = 1"});
  EXPECT_TRUE(Marked(window));

  ASSERT_TRUE(SaveAs(window, Item("first.eqns")));
  EXPECT_EQ(window->Title(), "first.eqns");
  EXPECT_FALSE(window->isWindowModified());
  // Save As follows the new file; a name typed without an extension gets
  // the document's.
  TypeEquations({"b = 2"});
  EXPECT_TRUE(Marked(window));
  ASSERT_TRUE(SaveAs(window, Item("second")));
  EXPECT_EQ(window->Title(), "second.eqns");
  EXPECT_EQ(window->theFile->AbsolutePath(), Item("second.eqns")->AbsolutePath());
  EXPECT_TRUE(fs::exists(Item("second.eqns")->AbsolutePath()));
  EXPECT_FALSE(fs::exists(Item("second")->AbsolutePath()));
  // A name with an extension of its own keeps it.
  ASSERT_TRUE(SaveAs(window, Item("third.tamrix")));
  EXPECT_EQ(window->Title(), "third.tamrix");

  // A title's own "[*]" shows as itself, not as the marker.
  ASSERT_TRUE(SaveAs(window, Item("odd[*].eqns")));
  EXPECT_EQ(window->Title(), "odd[*].eqns");
  EXPECT_EQ(window->windowTitle().toStdString(), "odd[*][*].eqns[*]");
}

TEST_F(WindowFiles, SaveAsOntoAFileAnotherWindowHoldsIsRefused) {
  TypeEquations({"a = 1"});
  auto file = Item("held.eqns");
  ASSERT_TRUE(SaveAs(window, file));
  const std::string saved = Read(file);

  auto* other = new EquationWindow();
  other->theEquations()->SetCell(0, 1, "b = 2");
  other->theEquations_CellAction(0, 1);
  messages.clear();
  EXPECT_FALSE(SaveAs(other, Item("held.eqns")));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("is open in another window"), std::string::npos) << messages[0];
  EXPECT_EQ(Read(file), saved);
  EXPECT_FALSE(other->theFile);
  EXPECT_TRUE(other->modified);
  // Once that window lets the file go, it can be saved there.
  window->Close();
  window = nullptr;
  EXPECT_TRUE(SaveAs(other, Item("held.eqns")));
  other->Close();
}

TEST_F(WindowFiles, SaveAsRefusesAHeldFileInTheDialogBeforeItAsksToReplaceIt) {
  TypeEquations({"a = 1"});
  auto held = Item("held.eqns");
  ASSERT_TRUE(SaveAs(window, held));
  auto* other = new EquationWindow();

  // What the dialog learns from the request about each name it is given,
  // before it would ask whether to replace the file.
  std::map<std::string, std::string> refused;
  seams_->saveFile = [&](const FileDialogRequest& request) {
    EXPECT_TRUE(request.refuse);
    for (const std::string name : {"held.eqns", "held", "free.eqns"}) {
      refused[name] = request.refuse ? request.refuse(Item(name)->AbsolutePath()) : "";
    }
    return std::shared_ptr<FolderItem>();  // the user gives up
  };
  messages.clear();
  EXPECT_FALSE(other->SaveEverything(true));
  const std::string why = "The file " + held->AbsolutePath() +
                          " is open in another window. Close that window first, or save under "
                          "another name.";
  EXPECT_EQ(refused["held.eqns"], why);
  EXPECT_EQ(refused["held"], why);  // the name the dialog's suffix makes
  EXPECT_EQ(refused["free.eqns"], "");
  EXPECT_TRUE(messages.empty());
  // The window that holds the file may save it again.
  seams_->saveFile = [&](const FileDialogRequest& request) {
    EXPECT_EQ(request.refuse(held->AbsolutePath()), "");
    return held;
  };
  EXPECT_TRUE(window->SaveEverything(true));
  other->Close();
}

TEST_F(WindowFiles, DialogsOfferBothExtensionsAndStartInTheDocumentsFolder) {
  // Each request, and where the dialog would start when it is asked.
  std::vector<FileDialogRequest> requests;
  std::vector<std::string> starts;
  auto answer = [&](std::shared_ptr<FolderItem> file) {
    return [&, file](const FileDialogRequest& request) {
      requests.push_back(request);
      starts.push_back(Seams::Current().StartFolder(request));
      return file;
    };
  };
  // A window without a file leaves the folder to the dialog: the one last
  // used, else the home folder.
  seams_->lastFolder = "/last/used";
  fs::create_directories(dir_ / "docs");
  auto file = std::make_shared<FolderItem>((dir_ / "docs" / "a.tamrix").string());
  seams_->saveFile = answer(file);
  TypeEquations({"y = 2*x"});
  ASSERT_TRUE(window->SaveEverything(true));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].folder, "");
  EXPECT_EQ(starts[0], "/last/used");
  // One default extension: the suggested name has the one that a name
  // typed without any gets, and the filter shows it.
  EXPECT_EQ(requests[0].suggestedName, "Saved Tamrix Stuff.eqns");
  EXPECT_EQ(requests[0].defaultSuffix, "eqns");
  EXPECT_EQ(requests[0].filter, "tamrix (*.eqns *.tamrix)");

  // Once the window has a file, Save As and Export start in its folder.
  ASSERT_TRUE(window->SaveEverything(true));
  TypeInput("x", "1");
  window->theXVbl()->SetText("x");
  window->theXStart()->SetText("0");
  window->theXFinish()->SetText("1");
  window->theYExpression(0)->SetText("y");
  seams_->saveFile = answer(nullptr);
  window->theExportButton_Action();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].folder, (dir_ / "docs").string());
  EXPECT_EQ(requests[2].folder, (dir_ / "docs").string());
  EXPECT_EQ(requests[2].suggestedName, "Saved Tamrix Data.txt");

  // So does a window that loaded a document.
  auto* other = new EquationWindow();
  other->theFile = file;
  auto copy = std::make_shared<FolderItem>((dir_ / "copy.eqns").string());
  seams_->saveFile = answer(copy);
  window->modified = false;
  window->Close();
  window = nullptr;
  ASSERT_TRUE(other->LoadDocument());
  ASSERT_TRUE(other->SaveEverything(true));
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[3].folder, (dir_ / "docs").string());
  other->Close();

  // A document opened without a dialog (from the desktop) makes its folder
  // the one a window without a file starts in.
  seams_->lastFolder = "/last/used";
  auto* opened = new EquationWindow();
  opened->theFile = file;
  ASSERT_TRUE(opened->LoadDocument());
  EXPECT_EQ(seams_->lastFolder, (dir_ / "docs").string());
  auto* fresh = new EquationWindow();
  seams_->saveFile = answer(nullptr);
  EXPECT_FALSE(fresh->SaveEverything(true));
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(starts[4], (dir_ / "docs").string());
  fresh->Close();
  opened->Close();
}

TEST_F(WindowFiles, QuitAsksEveryChangedWindowBeforeClosingAny) {
  Application application;
  TypeEquations({"a = 1"});
  ASSERT_TRUE(SaveAs(window, Item("front.eqns")));
  TypeEquations({"b = 2"});
  auto* back = new EquationWindow();
  back->theEquations()->SetCell(0, 1, "c = 3");
  back->theEquations_CellAction(0, 1);
  auto* unchanged = new EquationWindow();
  window->Show();

  struct Asked {
    std::string question;
    Window* front;
  };
  std::vector<Asked> asked;
  // The answer for the file a question names.
  std::map<std::string, std::string> answers;
  seams_->runModal = [&](Window& dialog) {
    auto& question = static_cast<YesNoCancelWindow&>(dialog);
    const std::string text = question.theQuery()->Text();
    asked.push_back({text, FrontDocumentWindow()});
    const std::string answer =
        answers[text.find("front.eqns") != std::string::npos ? "front" : "untitled"];
    if (answer == "yes") FindControl<PushButton>(question, "YesButton")->click();
    if (answer == "no") FindControl<PushButton>(question, "NoButton")->click();
    if (answer == "cancel") FindControl<PushButton>(question, "CancelButton")->click();
  };

  // A Cancel on the second question: nothing closes, nothing is lost.
  answers = {{"front", "no"}, {"untitled", "cancel"}};
  EXPECT_FALSE(application.Quit());
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].question,
            "Do you want to save your changes to \"front.eqns\" before quitting?");
  EXPECT_EQ(asked[0].front, window);
  EXPECT_EQ(asked[1].question,
            "Do you want to save your changes to \"Equation Window\" before quitting?");
  EXPECT_EQ(asked[1].front, back);
  EXPECT_TRUE(WindowList::Contains(window));
  EXPECT_TRUE(WindowList::Contains(back));
  EXPECT_TRUE(WindowList::Contains(unchanged));
  EXPECT_TRUE(window->modified);
  // Closing it now still asks.
  asked.clear();
  answers = {{"front", "cancel"}};
  EXPECT_FALSE(window->Close());
  EXPECT_EQ(asked.size(), 1u);

  // Every question answered: each window is asked once, then all close.
  asked.clear();
  answers = {{"front", "yes"}, {"untitled", "no"}};
  EXPECT_TRUE(application.Quit());
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(WindowList::Count(), 0);
  EXPECT_NE(Read(Item("front.eqns")).find("b = 2"), std::string::npos);
  window = nullptr;
}

}  // namespace
}  // namespace tamrix
