#include "DocumentFixture.h"
#include "graphing/GraphCanvas.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PushButton.h"
#include "shell/PreferencesWindow.h"
#include "shell/TamrixBar.h"

namespace tamrix {
namespace {

using WindowTest = DocumentTest;

TEST_F(WindowTest, ControlsFollowTheirAnchors) {
  window->Show();
  const QRect list = window->theEquations()->geometry();
  const QRect preview = window->thePreviewButton()->geometry();
  const QRect field = window->theXVbl()->geometry();
  const QRect status = window->theStatus()->geometry();
  const QRect canvas = window->theGraphPreview()->geometry();
  window->SetContentSize(820, 529);
  QApplication::processEvents();
  EXPECT_EQ(window->theEquations()->geometry().size(), list.size() + QSize(100, 100));
  EXPECT_EQ(window->thePreviewButton()->geometry().topLeft(), preview.topLeft() + QPoint(100, 100));
  EXPECT_EQ(window->theXVbl()->geometry(), field);
  EXPECT_EQ(window->theStatus()->geometry().width(), status.width() + 100);
  EXPECT_EQ(window->theStatus()->geometry().top(), status.top() + 100);
  EXPECT_EQ(window->theGraphPreview()->geometry().size(), canvas.size() + QSize(100, 100));
}

TEST_F(WindowTest, ControlsSitWhereTheLayoutPutsThemOnEveryTab) {
  // Positions are window content coordinates whatever the parent.
  auto at = [this](QWidget* w) { return w->mapTo(window->Content(), QPoint(0, 0)); };
  EXPECT_EQ(at(window->theVariables()), QPoint(30, 43));
  EXPECT_EQ(at(window->theEquations()), QPoint(31, 47));
  EXPECT_EQ(at(window->theXStep()), QPoint(570, 61));
  EXPECT_EQ(at(window->theYColor(3)), QPoint(338, 305));
  EXPECT_EQ(at(window->theStatus()), QPoint(31, 400));
}

struct PlacementCase {
  int top, left, width, height;
  int expectTop, expectLeft, expectWidth, expectHeight;
};

TEST_F(WindowTest, StoredFramesAreKeptOnTheFirstScreen) {
  seams_->screenSize = [] { return ScreenSize{1440, 900}; };
  const PlacementCase cases[] = {
      {850, 100, 720, 429, 471, 100, 720, 429},  {100, 100, 720, 1000, 32, 100, 720, 868},
      {10, -50, 720, 429, 10, -50, 720, 429},    {100, 1300, 720, 429, 100, 720, 720, 429},
      {-2000, -3000, 720, 429, 32, 0, 720, 429},  // wholly off screen: brought back
  };
  for (const auto& c : cases) {
    window->dispPrefs->font = "";
    window->dispPrefs->winTop = c.top;
    window->dispPrefs->winLeft = c.left;
    window->dispPrefs->winWidth = c.width;
    window->dispPrefs->winHeight = c.height;
    window->dispPrefs->eqColWidths = "30%,70%";
    window->dispPrefs->vbColWidths = "10%,10%,10%,10%,60%";
    window->SetDispPrefs();
    EXPECT_EQ(window->Top(), c.expectTop) << c.top << "," << c.left;
    EXPECT_EQ(window->Left(), c.expectLeft) << c.top << "," << c.left;
    EXPECT_EQ(window->Width(), c.expectWidth) << c.top << "," << c.left;
    EXPECT_EQ(window->Height(), c.expectHeight) << c.top << "," << c.left;
    EXPECT_EQ(window->theEquations()->ColumnWidths(), "30%,70%");
  }
}

TEST_F(WindowTest, MenuItemsFollowTheTab) {
  MenuBar* bar = TamrixBar::Default();
  auto item = [&](const char* name) { return bar->FindItem(name); };
  window->Show();

  window->ViewEquations_Action();
  bar->UpdateEnabling();
  EXPECT_EQ(item("EditDeleteVariable")->Text(), "Delete Equation");
  EXPECT_EQ(item("VariablesInsertVariable")->Text(), "Insert Equation");
  EXPECT_FALSE(item("EditDeleteVariable")->Enabled());
  EXPECT_FALSE(item("VariablesInsertVariable")->Enabled());
  EXPECT_FALSE(item("ViewEquations")->Enabled());
  EXPECT_TRUE(item("ViewVariables")->Enabled());
  EXPECT_TRUE(item("SolverSolve")->Enabled());
  Equations()->SetListIndex(0);
  bar->UpdateEnabling();
  EXPECT_TRUE(item("EditDeleteVariable")->Enabled());

  window->ViewVariables_Action();
  bar->UpdateEnabling();
  EXPECT_EQ(item("EditDeleteVariable")->Text(), "Delete Variable");
  EXPECT_TRUE(item("VariablesInsertVariable")->Enabled());
  EXPECT_FALSE(item("EditDeleteVariable")->Enabled());

  window->ViewGraph_Action();
  bar->UpdateEnabling();
  EXPECT_EQ(item("EditDeleteVariable")->Text(), "Delete Variable");
  EXPECT_FALSE(item("VariablesInsertVariable")->Enabled());
  EXPECT_FALSE(item("ViewGraph")->Enabled());
  EXPECT_EQ(window->WhichPanel()->Value(), 2);
}

TEST_F(WindowTest, PreferencesMarkTheDocumentModified) {
  seams_->runModal = [](Window& dialog) {
    static_cast<PreferencesWindow&>(dialog).OKButton()->click();
  };
  window->EditPreferences_Action();
  EXPECT_TRUE(window->modified);
  window->modified = false;
  seams_->runModal = [](Window& dialog) {
    static_cast<PreferencesWindow&>(dialog).CancelButton()->click();
  };
  window->EditPreferences_Action();
  EXPECT_FALSE(window->modified);
}

TEST_F(WindowTest, EditsOfStoredThingsMarkTheDocumentModified) {
  window->theXVbl()->setFocus();
  window->theXVbl()->textEdited("x");
  EXPECT_TRUE(window->modified);
  window->modified = false;
  Variables()->SetCell(0, 4, "note");
  window->theVariables_CellAction(0, 4);
  EXPECT_TRUE(window->modified);
  EXPECT_EQ(Status(), "");  // a comment edit solves nothing
}

TEST_F(WindowTest, TwoWindowsShareOnlyTheMenuBar) {
  EquationWindow* other = new EquationWindow();
  EXPECT_NE(other->equations, window->equations);
  EXPECT_NE(other->graphs, window->graphs);
  EXPECT_NE(other->dispPrefs, window->dispPrefs);
  EXPECT_EQ(other->MenuItemNamed("FileSave"), window->MenuItemNamed("FileSave"));
  other->Close();
}

}  // namespace
}  // namespace tamrix
