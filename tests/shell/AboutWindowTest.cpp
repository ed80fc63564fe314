/*
 * Tests the about window that the shared menu bar's "ViewAboutTamrix" item opens. It checks the
 * window's size, captions and fonts and that its text fits, each way of closing it, and that
 * Ctrl+W closes only the front one. It also checks how Go to Website passes an address to the
 * desktop seam or reports where the README is. The fixture's OpenAbout helper depends on the newly
 * opened about window being at the front of the window list. The last test does not use the
 * fixture: it builds a temporary install tree to see where ReadmePath looks first.
 */
#include <gmock/gmock.h>

#include <unistd.h>
#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "platform/ui/MenuBar.h"
#include "shell/AboutWindow.h"
#include "shell/App.h"
#include "shell/TamrixBar.h"
#include "tests/support/FindControl.h"
#include "tests/support/InvokeMenuItem.h"

namespace tamrix {
namespace {

class AboutWindowTest : public ShellTest {
 protected:
  // Invokes the menu item, then takes whatever window is in front. The dynamic_cast gives nullptr
  // if that window is not an AboutWindow, and the non-fatal EXPECT_NE reports this.
  AboutWindow* OpenAbout() {
    EXPECT_TRUE(InvokeMenuItem(*TamrixBar::Default(), "ViewAboutTamrix"));
    auto* about = dynamic_cast<AboutWindow*>(WindowList::Front());
    EXPECT_NE(about, nullptr);
    return about;
  }
};

TEST_F(AboutWindowTest, LayoutCaptionsAndTextFit) {
  AboutWindow* about = OpenAbout();
  EXPECT_EQ(about->Title(), "Tamrix");
  // These are exact pixel sizes for the content area, so any layout change to the window must
  // update them.
  EXPECT_EQ(about->Content()->size(), QSize(328, 267));
  EXPECT_EQ(FindControl<Label>(*about, "StaticText2")->Text(), "Tamrix v31");
  EXPECT_EQ(FindControl<Label>(*about, "StaticText2")->font().pointSizeF(), 24);
  EXPECT_EQ(FindControl<Label>(*about, "StaticText1")->font().pointSizeF(), 10);
  EXPECT_EQ(FindControl<PushButton>(*about, "GotoWebsiteButton")->text(), "Go to Website");
  EXPECT_EQ(FindControl<PushButton>(*about, "GotoWebsiteButton1")->text(), "Done");
  EXPECT_EQ(FindControl<PushButton>(*about, "GotoWebsiteButton1")->geometry(),
            QRect(72, 227, 184, 20));
  // The description label also carries the notices, which must mention Qt.
  EXPECT_THAT(FindControl<Label>(*about, "StaticText1")->Text(), ::testing::HasSubstr("Qt"));
  // The description and the notices fit their label at its size.
  const QRect box = FindControl<Label>(*about, "StaticText1")->contentsRect();
  // boundingRect wraps the text at the width of the label's contents rect, so comparing only the
  // heights decides whether the wrapped text fits vertically.
  const QRect needed = QFontMetrics(FindControl<Label>(*about, "StaticText1")->font())
                           .boundingRect(box, Qt::TextWordWrap | Qt::AlignHCenter,
                                         FindControl<Label>(*about, "StaticText1")->text());
  EXPECT_LE(needed.height(), box.height());
  // The title is measured unwrapped on one line, so its advance must fit the label's full width.
  EXPECT_LE(QFontMetrics(FindControl<Label>(*about, "StaticText2")->font())
                .horizontalAdvance("Tamrix v31"),
            FindControl<Label>(*about, "StaticText2")->width());
}

TEST_F(AboutWindowTest, DoneReturnEscapeCloseBoxAndFileCloseEachCloseIt) {
  // Every way is tried on a fresh about window. The two keys are sent to the Go to Website button,
  // and the test checks only that the window leaves the list.
  const std::function<void(AboutWindow*)> ways[] = {
      [](AboutWindow* w) { FindControl<PushButton>(*w, "GotoWebsiteButton1")->click(); },
      [](AboutWindow* w) {
        QTest::keyClick(FindControl<PushButton>(*w, "GotoWebsiteButton"), Qt::Key_Return);
      },
      [](AboutWindow* w) {
        QTest::keyClick(FindControl<PushButton>(*w, "GotoWebsiteButton"), Qt::Key_Escape);
      },
      [](AboutWindow* w) { w->Close(); },
      [](AboutWindow*) { InvokeMenuItem(*TamrixBar::Default(), "FileClose"); },
  };
  for (const auto& way : ways) {
    AboutWindow* about = OpenAbout();
    way(about);
    EXPECT_FALSE(WindowList::Contains(about));
    // Runs after every round, before the next OpenAbout looks at the front window.
    DeleteClosedWindows();
  }
}

TEST_F(AboutWindowTest, CtrlWClosesTheFrontAboutWindowAndNoOther) {
  FakeDocumentWindow* doc = NewFake("doc");
  AboutWindow* first = OpenAbout();
  AboutWindow* second = OpenAbout();
  // Without waiting for activation, the Ctrl+W click could reach a window that is not yet active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(second));
  QTest::keyClick(second, Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(WindowList::Contains(second));
  EXPECT_TRUE(WindowList::Contains(first));
  EXPECT_TRUE(WindowList::Contains(doc));
  EXPECT_THAT(log, ::testing::IsEmpty());  // the document window was not asked to close
}

TEST_F(AboutWindowTest, GoToWebsiteOpensTheReadmeOrSaysWhereItIs) {
  std::vector<std::string> opened;
  bool browserWorks = true;
  // The lambda captures by reference, so changing browserWorks later changes what the second click
  // sees as the seam's result.
  seams->showURL = [&](const std::string& url) {
    opened.push_back(url);
    return browserWorks;
  };
  AboutWindow* about = OpenAbout();
  FindControl<PushButton>(*about, "GotoWebsiteButton")->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], AboutWindow::ProductPageAddress());
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(WindowList::Contains(about));

  // The desktop cannot open it: a message names the file.
  browserWorks = false;
  FindControl<PushButton>(*OpenAbout(), "GotoWebsiteButton")->click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "The README could not be opened. It is the file " +
                AboutWindow::ReadmePath(QCoreApplication::applicationDirPath().toStdString()));
  // The first about window closed after the successful open, and this one closes even though the
  // open failed, so none remain.
  EXPECT_EQ(WindowList::Count(), 0);  // closed all the same
}

// The process id in the folder name keeps parallel runs from sharing or deleting each other's
// tree.
TEST(AboutWindowAddressTest, TheReadmeIsFoundFromTheProgramsFolderFirst) {
  namespace fs = std::filesystem;
  // An installation somewhere else than the build configured: bin/ and the
  // documentation folder beside it.
  const fs::path root =
      fs::temp_directory_path() / ("tamrix_install_" + std::to_string(::getpid()));
  const fs::path readme = root / "share" / "doc" / "tamrix" / "README.md";
  fs::create_directories(root / "bin");
  fs::create_directories(readme.parent_path());
  { std::ofstream(readme) << "# Tamrix\n"; }
  // The result is compared with the canonical path, so ReadmePath must return the resolved path
  // and not the joined one.
  EXPECT_EQ(AboutWindow::ReadmePath((root / "bin").string()), fs::canonical(readme).string());

  // Run from anywhere else (a build folder): the README of the sources.
  const std::string fallback = AboutWindow::ReadmePath((root / "elsewhere").string());
  // The "elsewhere" folder is never created, so this path must come from the fallback search and
  // still name an existing README.md.
  EXPECT_THAT(fallback, ::testing::EndsWith("README.md"));
  EXPECT_NE(fallback, fs::canonical(readme).string());
  EXPECT_TRUE(fs::is_regular_file(fallback));
  fs::remove_all(root);

  const std::string address = AboutWindow::ProductPageAddress();
  EXPECT_EQ(address, "file://" + AboutWindow::ReadmePath(
                                     QCoreApplication::applicationDirPath().toStdString()));
}

}  // namespace
}  // namespace tamrix
