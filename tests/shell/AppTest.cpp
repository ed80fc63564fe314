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
#include "tests/support/InvokeMenuItem.h"

namespace tamrix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Counts about windows by casting every entry of the window list. Document windows are counted by
// the fixture's DocumentWindowCount.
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
  // The defaults give an empty window: no file, unmodified, and without equations.
  WindowSetup(std::string title, std::string document = "", bool changed = false,
              bool equations = false)
      : name(std::move(title)),
        file(std::move(document)),
        modified(changed),
        hasEquations(equations) {}
  std::string name;
  std::string file;  // a document of the test's folder; "" for none
  // A window that is modified but has no file and no equations is still not reused, as the
  // ModifiedWindowWithoutEquationsIsNotReused case shows.
  bool modified;
  bool hasEquations;
};

// What is opened: "a.eqns" in the test's folder, holding a document, or
// not a document, or missing.
enum class Opened { Document, NotADocument, Missing };

struct OpenCase {
  const char* title;
  std::vector<WindowSetup> windows;
  // When set, an AboutWindow is made after the listed windows, so it is in front when the document
  // arrives.
  bool aboutInFront;
  Opened opened;
  std::vector<std::string> expectedLog;
  // The name of the fake in front after the open, compared with "" when the front window is an
  // about window or there is none.
  std::string expectedFront;  // "" for a window that is not a document window
  int expectedDocumentWindows;
  // When not empty, the single expected message is this prefix followed by the opened file's full
  // path.
  std::string expectedMessage = "";  // followed by the path; "" for none
};

class OpenDocumentTest : public ShellTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenDocumentTest, FindsTheHolderFirstThenAnEmptyWindowThenANewOne) {
  const OpenCase& c = GetParam();
  for (const WindowSetup& setup : c.windows) {
    FakeDocumentWindow* window = NewFake(setup.name);
    if (!setup.file.empty())
      window->theFile = std::make_shared<FolderItem>(Doc(setup.file, nullptr));
    window->modified = setup.modified;
    window->hasEquations = setup.hasEquations;
  }
  if (c.aboutInFront) new AboutWindow();
  // "document" makes a loadable file, kNotADocument makes one that windows refuse, and nullptr
  // leaves the file missing.
  const char* content = c.opened == Opened::Document       ? "document"
                        : c.opened == Opened::NotADocument ? kNotADocument
                                                           : nullptr;
  const std::string opened = Doc("a.eqns", content);
  App::Default()->Event_OpenDocument(std::make_shared<FolderItem>(opened));
  // Windows that closed after refusing the file are gone before the count is taken.
  DeleteClosedWindows();
  EXPECT_THAT(log, ElementsAreArray(c.expectedLog));
  auto* front = dynamic_cast<FakeDocumentWindow*>(WindowList::Front());
  EXPECT_EQ(front ? front->name : "", c.expectedFront);
  EXPECT_EQ(DocumentWindowCount(), c.expectedDocumentWindows);
  if (c.expectedMessage.empty()) {
    EXPECT_THAT(messages, ::testing::IsEmpty());
  } else {
    EXPECT_THAT(messages, ElementsAre(c.expectedMessage + opened));
  }
}

// Each case is named from its title by the last argument. "new1" is the name the fake factory
// gives the first window it makes in a test.
INSTANTIATE_TEST_SUITE_P(
    Walk, OpenDocumentTest,
    ::testing::Values(
        OpenCase{"EmptyDefaultWindowTakesIt",
                 {{"default"}},
                 false,
                 Opened::Document,
                 {"default loads a.eqns"},
                 "default",
                 1},
        OpenCase{"HolderComesToTheFrontAndNothingLoads",
                 {{"holder", "a.eqns", true, true}, {"other", "b.eqns"}},
                 false,
                 Opened::Document,
                 {},
                 "holder",
                 2},
        OpenCase{"HolderWinsOverAnEmptyWindowBeforeIt",
                 {{"holder", "a.eqns"}, {"empty"}},
                 false,
                 Opened::Document,
                 {},
                 "holder",
                 2},
        OpenCase{"ModifiedWindowWithoutEquationsIsNotReused",
                 {{"changed", "", true, false}},
                 false,
                 Opened::Document,
                 {"new1 loads a.eqns"},
                 "new1",
                 2},
        OpenCase{"WindowWithAnotherFileIsNotReused",
                 {{"other", "b.eqns"}},
                 false,
                 Opened::Document,
                 {"new1 loads a.eqns"},
                 "new1",
                 2},
        OpenCase{"FirstEmptyWindowInOrderTakesIt",
                 {{"backEmpty"}, {"busy", "", false, true}, {"frontEmpty"}},
                 false,
                 Opened::Document,
                 {"frontEmpty loads a.eqns"},
                 "frontEmpty",
                 3},
        OpenCase{
            "OnlyAnAboutWindowOpen", {}, true, Opened::Document, {"new1 loads a.eqns"}, "new1", 1},
        // A window made for a file that is not a document closes again; one
        // that was open already stays as it was.
        OpenCase{"NotADocumentLeavesNoNewWindow",
                 {{"other", "b.eqns"}},
                 false,
                 Opened::NotADocument,
                 {"new1 refuses a.eqns", "new1 closes"},
                 "other",
                 1,
                 "Invalid tamrix file "},
        OpenCase{"NotADocumentWithOnlyAnAboutWindowOpen",
                 {},
                 true,
                 Opened::NotADocument,
                 {"new1 refuses a.eqns", "new1 closes"},
                 "",
                 0,
                 "Invalid tamrix file "},
        OpenCase{"NotADocumentLeavesAnEmptyWindowAsItWas",
                 {{"default"}},
                 false,
                 Opened::NotADocument,
                 {"default refuses a.eqns"},
                 "default",
                 1,
                 "Invalid tamrix file "},
        // No window is made for, or given, a file that cannot be read.
        OpenCase{"MissingFileGetsNoWindow",
                 {{"default"}},
                 false,
                 Opened::Missing,
                 {},
                 "default",
                 1,
                 "Unable to read from the file "},
        OpenCase{"HolderOfAFileNowMissingComesToTheFront",
                 {{"holder", "a.eqns"}, {"other", "b.eqns"}},
                 false,
                 Opened::Missing,
                 {},
                 "holder",
                 2}),
    [](const auto& test) { return std::string(test.param.title); });

TEST_F(ShellTest, SeveralDocumentsAtOnceFillTheDefaultWindowThenNewOnes) {
  NewFake("default");
  OpenDocuments({"/", {Doc("a.eqns"), Doc("b.eqns"), Doc("a.eqns")}});
  EXPECT_THAT(log, ElementsAre("default loads a.eqns", "new1 loads b.eqns"));
  EXPECT_EQ(DocumentWindowCount(), 2);
  EXPECT_EQ(static_cast<FakeDocumentWindow*>(WindowList::Front())->name, "default");
}

TEST_F(ShellTest, FileOpenAsksFirstThenOpensTheFileAsTheDesktopWould) {
  auto chosen = std::make_shared<FolderItem>(Doc("c.eqns"));
  std::string title;
  // The lambda captures chosen by reference, so every reassignment below changes what the next
  // File Open receives, and nullptr stands for a cancelled dialog.
  seams->openFile = [&](const FileDialogRequest& request) {
    title = request.title;
    return chosen;
  };
  FakeDocumentWindow* empty = NewFake("empty");
  FakeDocumentWindow* holder = NewFake("holder");
  // The holder is made after the empty window, so it is in front, yet the empty one still takes
  // c.eqns.
  holder->theFile = std::make_shared<FolderItem>(Doc("d.eqns"));

  EXPECT_TRUE(InvokeMenuItem(*TamrixBar::Default(), "FileOpen"));
  EXPECT_EQ(title, "Specify a file to load equations and variables from");
  EXPECT_THAT(log, ElementsAre("empty loads c.eqns"));
  EXPECT_EQ(empty->loads, 1);

  // A file that a window holds: that window comes to the front, and no
  // window loads it a second time.
  log.clear();
  chosen = std::make_shared<FolderItem>(Doc("d.eqns"));
  EXPECT_TRUE(InvokeMenuItem(*TamrixBar::Default(), "FileOpen"));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(WindowList::Front(), holder);
  EXPECT_EQ(DocumentWindowCount(), 2);

  // The user cancels the dialog: no window is made, none loads.
  chosen = nullptr;
  EXPECT_TRUE(InvokeMenuItem(*TamrixBar::Default(), "FileOpen"));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(DocumentWindowCount(), 2);

  // The user picks a file that is not a document: it says so, and leaves
  // no new window behind either.
  chosen = std::make_shared<FolderItem>(Doc("e.eqns", kNotADocument));
  EXPECT_TRUE(InvokeMenuItem(*TamrixBar::Default(), "FileOpen"));
  DeleteClosedWindows();
  // The empty window now holds c.eqns, so a new window is made for e.eqns, refuses it and closes.
  EXPECT_THAT(log, ElementsAre("new1 refuses e.eqns", "new1 closes"));
  EXPECT_THAT(messages, ElementsAre("Invalid tamrix file " + chosen->AbsolutePath()));
  EXPECT_EQ(DocumentWindowCount(), 2);
}

TEST_F(ShellTest, FileNewAndAboutWorkWithNoWindowOpen) {
  ASSERT_EQ(WindowList::Count(), 0);
  EXPECT_TRUE(InvokeMenuItem(*TamrixBar::Default(), "FileNew"));
  EXPECT_EQ(DocumentWindowCount(), 1);
  EXPECT_TRUE(InvokeMenuItem(*TamrixBar::Default(), "ViewAboutTamrix"));
  // Every invocation opens another about window. Existing ones are not reused.
  EXPECT_TRUE(InvokeMenuItem(*TamrixBar::Default(), "ViewAboutTamrix"));
  EXPECT_EQ(AboutWindowCount(), 2);
  EXPECT_EQ(DocumentWindowCount(), 1);
  EXPECT_TRUE(FileNew()->action()->isEnabled());
  EXPECT_TRUE(FileOpen()->action()->isEnabled());
  EXPECT_TRUE(ViewAboutTamrix()->action()->isEnabled());
}

// Quit walks from front to back. The middle window stays, so the back window is never asked, and 2
// document windows remain.
TEST_F(ShellTest, QuitAsksEachWindowAsClosingWouldAndStopsAtTheFirstKeptOpen) {
  NewFake("back");
  FakeDocumentWindow* middle = NewFake("middle");
  NewFake("front");
  middle->keepOpen = true;
  EXPECT_TRUE(InvokeMenuItem(*TamrixBar::Default(), "FileQuit"));
  EXPECT_THAT(log, ElementsAre("front closes", "middle stays"));
  EXPECT_EQ(DocumentWindowCount(), 2);

  log.clear();
  middle->keepOpen = false;
  // Quit returns true here, with every window closed.
  EXPECT_TRUE(App::Default()->Quit());
  EXPECT_THAT(log, ElementsAre("middle closes", "back closes"));
  EXPECT_EQ(WindowList::Count(), 0);
  DeleteClosedWindows();
}

TEST_F(ShellTest, StartupOpensTheDefaultWindowWhenAFactoryIsInstalled) {
  // Each Startup follows a Shutdown, so the window counts come only from that start-up.
  Shutdown();
  EXPECT_TRUE(Startup());
  EXPECT_EQ(DocumentWindowCount(), 1);
  EXPECT_EQ(AboutWindowCount(), 0);
  EXPECT_EQ(App::Default()->GetMenuBar(), TamrixBar::Default());

  Shutdown();
  DocumentWindow::SetFactory(nullptr);
  // With no factory installed, start-up shows an about window instead of a document window.
  EXPECT_TRUE(Startup());  // nothing to open a document in: the about window shows
  EXPECT_EQ(DocumentWindowCount(), 0);
  EXPECT_EQ(AboutWindowCount(), 1);
  OpenDocuments({"/", {Doc("a.eqns")}});  // and a document cannot open, without harm
  EXPECT_EQ(DocumentWindowCount(), 0);
}

// A document named on the command line, in the test's folder: a document,
// not a document, or missing.
struct LaunchDocument {
  std::string name;
  Opened kind;
};

struct LaunchCase {
  const char* what;
  std::vector<LaunchDocument> documents;
  // Also the value Startup is expected to return.
  bool running;  // a window is open once start-up is over
  std::vector<std::string> expectedLog;
  // The one message expected, its lines with "<folder>" for the test's
  // folder; "" for none.
  std::string expectedMessage;
};

TEST_F(ShellTest, ALaunchWithDocumentsOpensThemAndLeavesNoEmptyWindow) {
  const LaunchCase cases[] = {
      {"a document takes the default window's place",
       {{"a.eqns", Opened::Document}},
       true,
       {"new1 loads a.eqns"},
       ""},
      {"a file that is not a document leaves no window, and the program ends",
       {{"bad.eqns", Opened::NotADocument}},
       false,
       {"new1 refuses bad.eqns", "new1 closes"},
       "Invalid tamrix file <folder>/bad.eqns"},
      {"a missing file makes no window, and the program ends",
       {{"missing.eqns", Opened::Missing}},
       false,
       {},
       "Unable to read from the file <folder>/missing.eqns"},
      {"what opens stays, what does not is listed once",
       {{"missing.eqns", Opened::Missing},
        {"bad.eqns", Opened::NotADocument},
        {"a.eqns", Opened::Document}},
       true,
       // The window made for the file that did not load takes the next one.
       {"new1 refuses bad.eqns", "new1 loads a.eqns"},
       "Unable to read from the file <folder>/missing.eqns\n"
       "Invalid tamrix file <folder>/bad.eqns"},
      // One line for each, whatever the name holds; the reason stays.
      {"names with a line break or a backslash, an empty name and a folder",
       {{"line\nbreak.eqns", Opened::Missing},
        {"back\\slash.eqns", Opened::Missing},
        {"", Opened::Missing},
        {".", Opened::Missing}},
       false,
       {},
       "Unable to read from the file <folder>/line\\nbreak.eqns\n"
       "Unable to read from the file <folder>/back\\\\slash.eqns\n"
       "Unable to read from the file \"\": it is an empty name\n"
       "Unable to read from the file <folder>: it is not a regular file"},
  };
  for (const auto& c : cases) {
    Shutdown();
    log.clear();
    messages.clear();
    // Resetting the counter makes the first window of every case be named new1 again.
    created = 0;
    DocumentRequest launch{folder, {}};
    for (const LaunchDocument& document : c.documents) {
      // Writes or leaves out the file in the test's folder according to the kind. The returned
      // path is not used, because the launch names files relative to the folder.
      Doc(document.name, document.kind == Opened::Document       ? "document"
                         : document.kind == Opened::NotADocument ? kNotADocument
                                                                 : nullptr);
      launch.paths.push_back(document.name);  // relative to the launch's folder
    }
    // In the fourth case new1 refuses bad.eqns but does not close. It stays to take a.eqns, so one
    // window remains and no empty one is left.
    EXPECT_EQ(Startup(launch), c.running) << c.what;
    DeleteClosedWindows();
    EXPECT_EQ(WindowList::Count(), c.running ? 1 : 0) << c.what;
    EXPECT_EQ(log, c.expectedLog) << c.what;
    std::string expected = c.expectedMessage;
    // Replaces every "<folder>" (8 characters) with the test's folder. The search restarts from
    // the beginning each time.
    for (size_t at; (at = expected.find("<folder>")) != std::string::npos;) {
      expected.replace(at, 8, folder);
    }
    EXPECT_EQ(messages,
              expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected})
        << c.what;
  }
}

// Ctrl+S must run this window's own FileSave handler once, and Ctrl+N must reach the shared
// FileNew item, making a second document window.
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
