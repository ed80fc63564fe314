#include <gmock/gmock.h>

#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "platform/ui/MenuBar.h"
#include "shell/AboutWindow.h"
#include "shell/App.h"
#include "shell/TamrixBar.h"

namespace tamrix {
namespace {

class AboutWindowTest : public ShellTest {
 protected:
  AboutWindow* OpenAbout() {
    EXPECT_TRUE(TamrixBar::Default()->Invoke("ViewAboutTamrix"));
    auto* about = dynamic_cast<AboutWindow*>(WindowList::Front());
    EXPECT_NE(about, nullptr);
    return about;
  }
};

TEST_F(AboutWindowTest, LayoutCaptionsAndTextFit) {
  AboutWindow* about = OpenAbout();
  EXPECT_EQ(about->Title(), "Tamrix");
  EXPECT_EQ(about->Content()->size(), QSize(328, 267));
  EXPECT_EQ(about->StaticText2()->Text(), "Tamrix v31");
  EXPECT_EQ(about->StaticText2()->font().pointSizeF(), 24);
  EXPECT_EQ(about->StaticText1()->font().pointSizeF(), 10);
  EXPECT_EQ(about->GotoWebsiteButton()->Caption(), "Go to Website");
  EXPECT_EQ(about->GotoWebsiteButton1()->Caption(), "Done");
  EXPECT_EQ(about->GotoWebsiteButton1()->geometry(), QRect(72, 227, 184, 20));
  EXPECT_THAT(about->StaticText1()->Text(), ::testing::HasSubstr("Qt"));
  // The description and the notices fit their label at its size.
  const QRect box = about->StaticText1()->contentsRect();
  const QRect needed =
      QFontMetrics(about->StaticText1()->font())
          .boundingRect(box, Qt::TextWordWrap | Qt::AlignHCenter, about->StaticText1()->text());
  EXPECT_LE(needed.height(), box.height());
  EXPECT_LE(QFontMetrics(about->StaticText2()->font()).horizontalAdvance("Tamrix v31"),
            about->StaticText2()->width());
}

TEST_F(AboutWindowTest, DoneReturnEscapeCloseBoxAndFileCloseEachCloseIt) {
  const std::function<void(AboutWindow*)> ways[] = {
      [](AboutWindow* w) { w->GotoWebsiteButton1()->click(); },
      [](AboutWindow* w) { QTest::keyClick(w->GotoWebsiteButton(), Qt::Key_Return); },
      [](AboutWindow* w) { QTest::keyClick(w->GotoWebsiteButton(), Qt::Key_Escape); },
      [](AboutWindow* w) { w->Close(); },
      [](AboutWindow*) { TamrixBar::Default()->Invoke("FileClose"); },
  };
  for (const auto& way : ways) {
    AboutWindow* about = OpenAbout();
    way(about);
    EXPECT_FALSE(WindowList::Contains(about));
    DeleteClosedWindows();
  }
}

TEST_F(AboutWindowTest, CtrlWClosesTheFrontAboutWindowAndNoOther) {
  FakeDocumentWindow* doc = NewFake("doc");
  AboutWindow* first = OpenAbout();
  AboutWindow* second = OpenAbout();
  ASSERT_TRUE(QTest::qWaitForWindowActive(second));
  QTest::keyClick(second, Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(WindowList::Contains(second));
  EXPECT_TRUE(WindowList::Contains(first));
  EXPECT_TRUE(WindowList::Contains(doc));
  EXPECT_THAT(log, ::testing::IsEmpty());  // the document window was not asked to close
}

TEST_F(AboutWindowTest, GoToWebsiteOpensTheProductPageThenCloses) {
  std::vector<std::string> opened;
  seams->showURL = [&](const std::string& url) {
    opened.push_back(url);
    return false;  // the browser failed: the window closes all the same
  };
  AboutWindow* about = OpenAbout();
  about->GotoWebsiteButton()->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], AboutWindow::ProductPageAddress());
  EXPECT_FALSE(WindowList::Contains(about));
}

TEST(AboutWindowAddressTest, DefaultsToAReadmeOnDisk) {
  const std::string address = AboutWindow::ProductPageAddress();
  ASSERT_EQ(address.rfind("file://", 0), 0u) << address;
  EXPECT_THAT(address, ::testing::EndsWith("README.md"));
  EXPECT_TRUE(FolderItem(address.substr(7)).Exists()) << address;
}

}  // namespace
}  // namespace tamrix
