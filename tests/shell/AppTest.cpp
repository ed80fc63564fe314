#include <gmock/gmock.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "ShellFixture.h"
#include "platform/ui/MenuBar.h"
#include "shell/AboutWindow.h"
#include "shell/App.h"
#include "shell/TamrixBar.h"

namespace tamrix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

int AboutWindowCount() {
  int count = 0;
  for (int i = 0; i < WindowList::Count(); ++i) {
    if (dynamic_cast<AboutWindow*>(WindowList::At(i))) ++count;
  }
  return count;
}

// A window opened before the document arrives, listed from the back to the
// front (the last one is in front).
struct WindowSetup {
  WindowSetup(std::string title, std::string path = "", bool changed = false,
              bool equations = false)
      : name(std::move(title)), file(std::move(path)), modified(changed), hasEquations(equations) {}
  std::string name;
  std::string file;  // "" for none
  bool modified;
  bool hasEquations;
};

struct OpenCase {
  const char* title;
  std::vector<WindowSetup> windows;
  bool aboutInFront;
  std::vector<std::string> expectedLog;
  std::string expectedFront;
  int expectedDocumentWindows;
};

class OpenDocumentTest : public ShellTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenDocumentTest, FindsTheHolderFirstThenAnEmptyWindowThenANewOne) {
  const OpenCase& c = GetParam();
  for (const WindowSetup& setup : c.windows) {
    FakeDocumentWindow* window = NewFake(setup.name);
    if (!setup.file.empty()) window->theFile = std::make_shared<FolderItem>(setup.file);
    window->modified = setup.modified;
    window->hasEquations = setup.hasEquations;
  }
  if (c.aboutInFront) new AboutWindow();
  App::Default()->Event_OpenDocument(std::make_shared<FolderItem>("/docs/a.eqns"));
  EXPECT_THAT(log, ElementsAreArray(c.expectedLog));
  auto* front = dynamic_cast<FakeDocumentWindow*>(WindowList::Front());
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(front->name, c.expectedFront);
  EXPECT_EQ(DocumentWindowCount(), c.expectedDocumentWindows);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, OpenDocumentTest,
    ::testing::Values(OpenCase{"EmptyDefaultWindowTakesIt",
                               {{"default"}},
                               false,
                               {"default loads a.eqns"},
                               "default",
                               1},
                      OpenCase{"HolderComesToTheFrontAndNothingLoads",
                               {{"holder", "/docs/a.eqns", true, true}, {"other", "/docs/b.eqns"}},
                               false,
                               {},
                               "holder",
                               2},
                      OpenCase{"HolderWinsOverAnEmptyWindowBeforeIt",
                               {{"holder", "/docs/a.eqns"}, {"empty"}},
                               false,
                               {},
                               "holder",
                               2},
                      OpenCase{"ModifiedWindowWithoutEquationsIsNotReused",
                               {{"changed", "", true, false}},
                               false,
                               {"new1 loads a.eqns"},
                               "new1",
                               2},
                      OpenCase{"WindowWithAnotherFileIsNotReused",
                               {{"other", "/docs/b.eqns"}},
                               false,
                               {"new1 loads a.eqns"},
                               "new1",
                               2},
                      OpenCase{"FirstEmptyWindowInOrderTakesIt",
                               {{"backEmpty"}, {"busy", "", false, true}, {"frontEmpty"}},
                               false,
                               {"frontEmpty loads a.eqns"},
                               "frontEmpty",
                               3},
                      OpenCase{
                          "OnlyAnAboutWindowOpen", {}, true, {"new1 loads a.eqns"}, "new1", 1}),
    [](const auto& test) { return std::string(test.param.title); });

TEST_F(ShellTest, SeveralDocumentsAtOnceFillTheDefaultWindowThenNewOnes) {
  NewFake("default");
  OpenDocuments({"/docs/a.eqns", "/docs/b.eqns", "/docs/a.eqns"});
  EXPECT_THAT(log, ElementsAre("default loads a.eqns", "new1 loads b.eqns"));
  EXPECT_EQ(DocumentWindowCount(), 2);
  EXPECT_EQ(static_cast<FakeDocumentWindow*>(WindowList::Front())->name, "default");
}

TEST_F(ShellTest, FileOpenAsksFirstThenOpensTheFileAsTheDesktopWould) {
  auto chosen = std::make_shared<FolderItem>("/docs/c.eqns");
  std::string title;
  seams->openFile = [&](const FileDialogRequest& request) {
    title = request.title;
    return chosen;
  };
  FakeDocumentWindow* empty = NewFake("empty");
  FakeDocumentWindow* holder = NewFake("holder");
  holder->theFile = std::make_shared<FolderItem>("/docs/d.eqns");

  EXPECT_TRUE(TamrixBar::Default()->Invoke("FileOpen"));
  EXPECT_EQ(title, "Specify a file to load equations and variables from");
  EXPECT_THAT(log, ElementsAre("empty loads c.eqns"));
  EXPECT_EQ(empty->loads, 1);

  // A file that a window holds: that window comes to the front, and no
  // window loads it a second time.
  log.clear();
  chosen = std::make_shared<FolderItem>("/docs/d.eqns");
  EXPECT_TRUE(TamrixBar::Default()->Invoke("FileOpen"));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(WindowList::Front(), holder);
  EXPECT_EQ(DocumentWindowCount(), 2);

  // The user cancels the dialog: no window is made, none loads.
  chosen = nullptr;
  EXPECT_TRUE(TamrixBar::Default()->Invoke("FileOpen"));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(DocumentWindowCount(), 2);
}

TEST_F(ShellTest, FileNewAndAboutWorkWithNoWindowOpen) {
  ASSERT_EQ(WindowList::Count(), 0);
  EXPECT_TRUE(TamrixBar::Default()->Invoke("FileNew"));
  EXPECT_EQ(DocumentWindowCount(), 1);
  EXPECT_TRUE(TamrixBar::Default()->Invoke("ViewAboutTamrix"));
  EXPECT_TRUE(TamrixBar::Default()->Invoke("ViewAboutTamrix"));
  EXPECT_EQ(AboutWindowCount(), 2);
  EXPECT_EQ(DocumentWindowCount(), 1);
  EXPECT_TRUE(FileNew()->Enabled());
  EXPECT_TRUE(FileOpen()->Enabled());
  EXPECT_TRUE(ViewAboutTamrix()->Enabled());
}

TEST_F(ShellTest, QuitAsksEachWindowAsClosingWouldAndStopsAtTheFirstKeptOpen) {
  NewFake("back");
  FakeDocumentWindow* middle = NewFake("middle");
  NewFake("front");
  middle->keepOpen = true;
  EXPECT_TRUE(TamrixBar::Default()->Invoke("FileQuit"));
  EXPECT_THAT(log, ElementsAre("front closes", "middle stays"));
  EXPECT_EQ(DocumentWindowCount(), 2);

  log.clear();
  middle->keepOpen = false;
  EXPECT_TRUE(App::Default()->Quit());
  EXPECT_THAT(log, ElementsAre("middle closes", "back closes"));
  EXPECT_EQ(WindowList::Count(), 0);
  DeleteClosedWindows();
}

TEST_F(ShellTest, StartupOpensTheDefaultWindowWhenAFactoryIsInstalled) {
  Shutdown();
  Startup();
  EXPECT_EQ(DocumentWindowCount(), 1);
  EXPECT_EQ(AboutWindowCount(), 0);
  EXPECT_EQ(App::Default()->GetMenuBar(), TamrixBar::Default());

  Shutdown();
  DocumentWindow::SetFactory(nullptr);
  Startup();  // nothing to open a document in: the about window shows
  EXPECT_EQ(DocumentWindowCount(), 0);
  EXPECT_EQ(AboutWindowCount(), 1);
  OpenDocuments({"/docs/a.eqns"});  // and a document cannot open, without harm
  EXPECT_EQ(DocumentWindowCount(), 0);
}

TEST_F(ShellTest, DocumentWindowGetsTheSharedMenuShortcuts) {
  FakeDocumentWindow* window = NewFake("doc");
  window->SetMenuBar(TamrixBar::Default());
  int saves = 0;
  window->AddMenuHandler("FileSave", [&] {
    ++saves;
    return true;
  });
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(DocumentWindowCount(), 2);
}

}  // namespace
}  // namespace tamrix
