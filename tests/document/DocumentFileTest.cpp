#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../model/DocumentFixtures.h"
#include "DocumentFixture.h"
#include "model/Document.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/SystemCalls.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/PushButton.h"
#include "shell/YesNoCancelWindow.h"
#include "tests/support/FindControl.h"
#include "tests/support/ScopedSystemCalls.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;
using namespace bytes;

class DocumentFile : public DocumentFolderTest {
 protected:
  static void Write(const std::shared_ptr<FolderItem>& file, const std::string& bytes) {
    std::ofstream(file->AbsolutePath(), std::ios::binary) << bytes;
  }
  // A document with equations, inputs, a comment and graph settings.
  void Fill() {
    TypeEquations({"y = 2*x", "z = y + 1"});
    TypeInput("x", "3");
    window->theXVbl()->SetText("x");
    window->theXStart()->SetText("0");
    window->theXFinish()->SetText("10");
    window->theYExpression(0)->SetText("y");
    window->theYConstraintVbl(2)->SetText("b");
    window->theYConstraintExpr(2)->SetText("3");
    window->graphs->colors[1] = Color(0x102030);
  }
  bool SaveTo(const std::shared_ptr<FolderItem>& file, bool saveAs = true) {
    seams_->saveFile = [file](const FileDialogRequest& request) {
      EXPECT_EQ(request.title, "Specify a file to save equations and variables to");
      EXPECT_EQ(request.suggestedName, "Saved Tamrix Stuff.eqns");
      return file;
    };
    return window->SaveEverything(saveAs);
  }
};

TEST_F(DocumentFile, SavesTheVersion8LayoutByteForByte) {
  Fill();
  auto file = Item("doc.eqns");
  ASSERT_TRUE(SaveTo(file));
  EXPECT_FALSE(window->modified);
  EXPECT_EQ(window->theFile, file);
  EXPECT_EQ(window->Title(), "doc.eqns");  // the title follows the file

  // The text as last parsed: the trailing row came after the second edit.
  const std::string source = "y = 2*x\rz = y + 1\r";
  std::string expected = Int32(8) + Int16(static_cast<int>(source.size())) + source + Int16(50) +
                         Double(1e-4) + Double(1e-4) + Double(1e-6) + Int16(3) + Int16(24);
  // No trailing row: the last row (z) has no Input.
  expected += Int16(3);
  const char* rows[3][5] = {{"", "", "y", "6", ""}, {"", "3", "x", "", ""}, {"", "", "z", "7", ""}};
  for (auto& row : rows) {
    for (const char* cell : row) expected += PString(cell);
  }
  const DisplayPreferences& p = *window->dispPrefs;
  expected += PString(p.font) + Single(p.textSize) + Int32(p.winTop) + Int32(p.winLeft) +
              Int32(p.winWidth) + Int32(p.winHeight) + PString("10%,90%") +
              PString("5%,20%,15%,20%,40%");
  expected += PString("x") + PString("0") + PString("10") + PString("") + Int16(3);
  expected += PString("y") + PString("") + PString("") + PString("0,0,0");
  expected += PString("") + PString("") + PString("") + PString("16,32,48");
  expected += PString("") + PString("b") + PString("3") + PString("0,255,0");
  expected += PString("") + PString("") + PString("") + PString("0,0,255");
  EXPECT_EQ(Read(file), expected);
}

TEST_F(DocumentFile, ReopensFieldByField) {
  Fill();
  auto file = Item("doc.eqns");
  ASSERT_TRUE(SaveTo(file));

  EquationWindow* other = new EquationWindow();
  // The open dialog offers the extension that the save dialog suggests too.
  seams_->openFile = [&](const FileDialogRequest& request) {
    EXPECT_EQ(request.title, "Specify a file to load equations and variables from");
    EXPECT_EQ(request.filter, "tamrix (*.eqns *.tamrix)");
    return file;
  };
  ASSERT_TRUE(other->LoadDocument());
  EXPECT_EQ(other->theFile, file);
  EXPECT_EQ(other->Title(), "doc.eqns");
  EXPECT_FALSE(other->modified);
  EXPECT_EQ(other->equations->source(), window->equations->source());
  // The reopened document is solved as it opens: it looks as it did when it
  // was saved, status line included, and the solve changes nothing to save.
  ASSERT_EQ(other->theVariables()->ListCount(), Variables()->ListCount());
  for (int r = 0; r < Variables()->ListCount(); ++r) {
    for (int c = 0; c < 5; ++c) {
      EXPECT_EQ(other->theVariables()->Cell(r, c), Variables()->Cell(r, c)) << r << "," << c;
    }
  }
  EXPECT_EQ(other->theVariables()->Cell(0, 3), "6");
  EXPECT_EQ(other->theStatus()->Text(), "Solved");
  EXPECT_FALSE(other->modified);
  ASSERT_EQ(other->theEquations()->ListCount(), 3);
  EXPECT_EQ(other->theEquations()->Cell(1, 1), "z = y + 1");  // then a trailing row
  EXPECT_EQ(other->theEquations()->Cell(2, 1), "");
  EXPECT_EQ(other->theXFinish()->Text(), "10");
  EXPECT_EQ(other->theYConstraintVbl(2)->Text(), "b");
  EXPECT_EQ(other->graphs->colors[1], Color(0x102030));
  other->Close();
}

TEST_F(DocumentFile, AReopenedDocumentIsSolvedWithTheStatusProgressAndEscapeOfASolve) {
  // Twelve squares that are -1, every one guessed: Newton fails, and the
  // retry walk would try every way of leaving up to four guesses out.
  std::vector<std::string> lines;
  for (int i = 1; i <= 12; ++i) lines.push_back("x" + std::to_string(i) + "^2 = -1");
  TypeEquations(lines);
  for (int i = 1; i <= 12; ++i) Variables()->SetCell(RowOf("x" + std::to_string(i)), 1, "?1");
  auto file = Item("slow.eqns");
  ASSERT_TRUE(SaveTo(file));

  EquationWindow* other = new EquationWindow();
  other->Show();
  other->theFile = file;
  std::string seen;
  bool barShown = false;
  // Once the solve lets events through and Newton's attempts have begun to
  // report (the first passes report nothing): what it shows, then Escape.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (other->theStatus()->Text() != kSolvingStatus) return;
    barShown = other->findChild<ProgressBar*>("theProgress")->isVisibleTo(other);
    if (!barShown) return;
    seen = other->theStatus()->Text();
    QApplication::postEvent(other, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    watch.stop();
  });
  watch.start(0);
  ASSERT_TRUE(other->LoadDocument());
  watch.stop();
  EXPECT_EQ(seen, kSolvingStatus);
  EXPECT_TRUE(barShown);
  EXPECT_EQ(other->theStatus()->Text(), "Cancelled");
  EXPECT_EQ(other->Title(), "slow.eqns");
  EXPECT_FALSE(other->modified);
  other->Close();
}

TEST_F(DocumentFile, ReadsOlderVersions) {
  for (const auto& f : kOlderDocuments) {
    EquationWindow* w = new EquationWindow();
    w->theXVbl()->SetText("kept");
    w->theFile = std::make_shared<FolderItem>(std::string(TAMRIX_TEST_DATA) + "/" + f.file);
    ASSERT_TRUE(w->LoadDocument()) << f.file;
    EXPECT_EQ(w->equations->source(), "y = 2*x\rz = y + 1\r\r") << f.file;
    EXPECT_EQ(w->equations->settings().maxIterations, f.maxIterations) << f.file;
    EXPECT_EQ(w->equations->settings().maxToRemove, f.maxToRemove) << f.file;
    EXPECT_EQ(w->equations->settings().integrationSteps, f.integrationSteps) << f.file;
    EXPECT_EQ(w->theVariables()->Cell(2, 4), "a comment") << f.file;
    EXPECT_EQ(w->theVariables()->Cell(1, 1), "3") << f.file;
    EXPECT_EQ(w->theEquations()->ListCount(), 3) << f.file;
    EXPECT_EQ(w->theXVbl()->Text(), "kept") << f.file;  // no graph settings before 8
    EXPECT_EQ(w->theEquations()->ColumnWidths(), f.displayPreferences ? "20%,80%" : "10%,90%")
        << f.file;
    if (f.displayPreferences) {
      EXPECT_EQ(w->theVariables()->TextFont(), "Courier");
    }
    w->Close();
  }
}

// The message names the file and keeps the reader's reason.
TEST_F(DocumentFile, RefusesDamagedFilesAndChangesNothing) {
  Fill();
  auto good = Item("good.eqns");
  ASSERT_TRUE(SaveTo(good));
  const std::string bytes = Read(good);

  struct Case {
    std::string what;
    std::string content;
    std::string reason;  // "" where it depends on the cut
  };
  std::vector<Case> cases;
  for (size_t length = 0; length < bytes.size(); ++length) {
    cases.push_back({"cut at " + std::to_string(length), bytes.substr(0, length), ""});
  }
  cases.push_back({"version 0", Int32(0) + bytes.substr(4), "Unsupported document version 0"});
  cases.push_back({"version 9", Int32(9) + bytes.substr(4), "Unsupported document version 9"});
  cases.push_back({"not a document", "hello, world\n", "Unsupported document version 1751477356"});
  const size_t rowCountAt = 4 + 2 + window->equations->source().size() + 2 + 3 * 8 + 2 + 2;
  cases.push_back(
      {"huge row count", bytes.substr(0, rowCountAt) + Int16(32000), "Invalid variable row count"});
  cases.push_back({"larger than any document", "", "it is larger than 41980475 bytes"});

  EquationWindow* target = new EquationWindow();
  for (const auto& c : cases) {
    auto file = Item("bad.eqns");
    Write(file, c.content);
    if (c.what == "larger than any document") fs::resize_file(file->AbsolutePath(), 41980476);
    messages.clear();
    target->theFile = file;
    EXPECT_FALSE(target->LoadDocument()) << c.what;
    ASSERT_EQ(messages.size(), 1u) << c.what;
    const std::string start = "Invalid tamrix file " + file->AbsolutePath() + ": ";
    if (c.reason.empty()) {
      EXPECT_EQ(messages[0].substr(0, start.size()), start) << c.what;
      EXPECT_GT(messages[0].size(), start.size()) << c.what;
    } else {
      EXPECT_EQ(messages[0], start + c.reason) << c.what;
    }
    EXPECT_EQ(target->theFile, nullptr) << c.what;
    EXPECT_EQ(target->Title(), "Equation Window") << c.what;
    EXPECT_EQ(target->equations->nequations(), 0) << c.what;
    EXPECT_EQ(target->theEquations()->ListCount(), 1) << c.what;
    EXPECT_TRUE(target->IsEmpty()) << c.what;
  }

  // What is not a regular file is refused unread. The pipe has a writer
  // (this test), so that a reader that opened it would not block but read
  // nothing.
  const std::string pipe = Item("pipe.eqns")->AbsolutePath();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::pair<std::string, std::string> unreadable[] = {
      {Item("missing.eqns")->AbsolutePath(), ""},
      {dir_.string(), ": it is not a regular file"},
      {pipe, ": it is not a regular file"},
      {"/dev/null", ": it is not a regular file"}};
  for (const auto& [path, reason] : unreadable) {
    messages.clear();
    target->theFile = std::make_shared<FolderItem>(path);
    EXPECT_FALSE(target->LoadDocument()) << path;
    ASSERT_EQ(messages.size(), 1u) << path;
    EXPECT_EQ(messages[0], "Unable to read from the file " + path + reason);
    EXPECT_EQ(target->theFile, nullptr) << path;
    EXPECT_TRUE(target->IsEmpty()) << path;
  }
  ::close(writer);
  target->Close();
}

// A document that an interrupted save left incomplete loads from its
// recovery copy, and the window says so once the document shows.
TEST_F(DocumentFile, ADocumentAnInterruptedSaveLeftLoadsFromItsRecoveryCopy) {
  Fill();
  ASSERT_TRUE(SaveTo(Item("first.eqns")));
  const std::string saved = Read(Item("first.eqns"));
  auto file = Item("doc.eqns");
  const std::string recovery = AtomicFile::EarlierRecoveryPath(file->AbsolutePath());
  // The document first, then its copy: a copy older than the file it names
  // belongs to a file that had the file's inode before it, and is not taken.
  Write(file, std::string(4096, '\0') + saved.substr(4096 < saved.size() ? 4096 : saved.size()));
  Write(std::make_shared<FolderItem>(recovery), saved);

  EquationWindow* other = new EquationWindow();
  other->theFile = file;
  std::string statusWhenTold;
  seams_->messageBox = [&](const std::string& message) {
    messages.push_back(message);
    statusWhenTold = other->theEquations()->Cell(0, 1);
  };
  ASSERT_TRUE(other->LoadDocument());
  EXPECT_EQ(messages, std::vector<std::string>{"Invalid tamrix file " + file->AbsolutePath() +
                                               ": Unsupported document version 0; recovered the "
                                               "version saved before an interrupted save"});
  EXPECT_EQ(statusWhenTold, "y = 2*x");
  EXPECT_EQ(other->theFile, file);
  EXPECT_EQ(other->theVariables()->Cell(1, 1), "3");
  EXPECT_EQ(other->theXVbl()->Text(), "x");

  // Saved again, the document is whole and its copy gone.
  messages.clear();
  ASSERT_TRUE(other->SaveEverything(false));
  EXPECT_EQ(Read(file), saved);
  EXPECT_FALSE(fs::exists(recovery));
  other->Close();
}

TEST_F(DocumentFile, ADocumentAtTheRowLimitLoadsAndSavesBack) {
  // An empty document saved, its variable table replaced by 32,767 rows, the
  // last with an Input: the window adds its entry row after it, which is no
  // row of the document.
  auto emptyFile = Item("empty.eqns");
  ASSERT_TRUE(SaveTo(emptyFile));
  const std::string empty = Read(emptyFile);
  const size_t rowCountAt = 4 + 2 + 0 + 2 + 3 * 8 + 2 + 2;
  ASSERT_EQ(empty.substr(rowCountAt, 2), Int16(0));
  std::string rows;
  for (int r = 0; r < 32767; ++r) {
    rows += PString("") + PString(r == 32766 ? "1" : "") + PString("v" + std::to_string(r)) +
            PString("") + PString("");
  }
  auto file = Item("limit.eqns");
  Write(file, empty.substr(0, rowCountAt) + Int16(32767) + rows + empty.substr(rowCountAt + 2));

  EquationWindow* other = new EquationWindow();
  other->theFile = file;
  ASSERT_TRUE(other->LoadDocument());
  EXPECT_EQ(other->theVariables()->ListCount(), 32768);
  EXPECT_EQ(other->theVariables()->Cell(32766, 1), "1");
  ASSERT_TRUE(other->SaveEverything(false)) << (messages.empty() ? "" : messages[0]);
  EXPECT_TRUE(messages.empty());
  const std::string saved = Read(file);
  const size_t savedCountAt = rowCountAt + other->equations->source().size();
  EXPECT_EQ(saved.substr(savedCountAt, 2), Int16(32767));
  EXPECT_TRUE(saved.substr(savedCountAt + 2, rows.size()) == rows);
  other->Close();
}

TEST_F(DocumentFile, AFailedSaveLeavesTheOldFileAndTheFlags) {
  Fill();
  auto file = Item("doc.eqns");
  ASSERT_TRUE(SaveTo(file));
  const std::string before = Read(file);
  window->modified = true;

  Variables()->SetCell(0, 4, std::string(300, 'c'));
  EXPECT_FALSE(window->SaveEverything(false));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("too long"), std::string::npos) << messages[0];
  EXPECT_EQ(Read(file), before);
  EXPECT_TRUE(window->modified);

  Variables()->SetCell(0, 4, "");
  messages.clear();
  auto nowhere = Item("no/such/folder/doc.eqns");
  EXPECT_FALSE(SaveTo(nowhere));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Unable to write to the file " + nowhere->AbsolutePath());
  EXPECT_EQ(window->theFile, file);
  EXPECT_TRUE(window->modified);

  seams_->saveFile = [](const FileDialogRequest&) { return nullptr; };
  EXPECT_FALSE(window->SaveEverything(true));  // cancelled: nothing changes
  EXPECT_EQ(window->theFile, file);
}

// A save through a symbolic link that another user made in a sticky folder
// that anyone may write to is refused, and the message says why; the file
// the link names is untouched. (The link's owner is made to look like
// another user's through the system-call layer.)
TEST_F(DocumentFile, ASaveThroughAnotherUsersLinkInASharedFolderSaysWhyItIsRefused) {
  Fill();
  auto mine = Item("mine.eqns");
  ASSERT_TRUE(SaveTo(mine));
  const std::string before = Read(mine);
  std::filesystem::create_directories(dir_ / "shared");
  std::filesystem::permissions(dir_ / "shared", std::filesystem::perms(01777));
  std::filesystem::create_symlink(mine->AbsolutePath(), dir_ / "shared/link.eqns");
  SystemCalls calls = SystemCalls::System();
  calls.lstat = [&, real = calls.lstat](const char* path, struct stat* info) {
    const int result = real(path, info);
    if (result == 0 && std::filesystem::path(path) == dir_ / "shared/link.eqns") {
      info->st_uid = ::geteuid() + 1;
    }
    return result;
  };
  ScopedSystemCalls faked(calls);
  messages.clear();
  window->modified = true;
  auto link = Item("shared/link.eqns");
  EXPECT_FALSE(SaveTo(link));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Unable to write to the file " + link->AbsolutePath() +
                             ": it is a symbolic link that another user made in a shared folder");
  EXPECT_EQ(Read(mine), before);
  EXPECT_EQ(window->theFile, mine);
  EXPECT_TRUE(window->modified);
}

TEST_F(DocumentFile, ANeverParsedWindowSavesAnEmptySource) {
  auto file = Item("empty.eqns");
  ASSERT_TRUE(SaveTo(file));
  EXPECT_EQ(Read(file).substr(0, 6), Int32(8) + Int16(0));
  EquationWindow* other = new EquationWindow();
  other->theFile = file;
  ASSERT_TRUE(other->LoadDocument());
  EXPECT_EQ(other->theEquations()->ListCount(), 1);
  EXPECT_EQ(other->equations->nequations(), 1);
  other->Close();
}

struct CloseCase {
  const char* answer;  // button pressed, or "" for the close box
  bool saveSucceeds;
  bool staysOpen;
};

TEST_F(DocumentFile, TheCloseQuestion) {
  const CloseCase cases[] = {
      {"cancel", true, true}, {"", true, true},     {"no", true, false},
      {"yes", true, false},   {"yes", false, true},
  };
  for (const auto& c : cases) {
    EquationWindow* w = new EquationWindow();
    w->modified = true;
    std::string question;
    seams_->runModal = [&](Window& dialog) {
      auto& ask = static_cast<YesNoCancelWindow&>(dialog);
      question = ask.theQuery()->Text();
      const std::string answer = c.answer;
      if (answer == "yes") FindControl<PushButton>(ask, "YesButton")->click();
      if (answer == "no") FindControl<PushButton>(ask, "NoButton")->click();
      if (answer == "cancel") FindControl<PushButton>(ask, "CancelButton")->click();
    };
    auto file = Item("closing.eqns");
    seams_->saveFile = [&](const FileDialogRequest&) { return c.saveSucceeds ? file : nullptr; };
    QPointer<EquationWindow> alive(w);
    const bool closed = w->Close();
    QApplication::processEvents();
    EXPECT_EQ(question, "Do you want to save your changes before closing the window?");
    EXPECT_EQ(closed, !c.staysOpen) << c.answer << c.saveSucceeds;
    if (c.staysOpen) {
      ASSERT_TRUE(alive);
      EXPECT_TRUE(w->modified);
      w->modified = false;
      w->Close();
    }
    fs::remove(file->AbsolutePath());
  }
}

}  // namespace
}  // namespace tamrix
