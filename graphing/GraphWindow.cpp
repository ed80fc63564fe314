/*
 * Defines a stand-alone graph window. The constructor sets the window's size and title, builds a
 * GraphCanvas and the Done and Copy buttons, installs the File > Close handler and shows the
 * window. The caller then passes a GraphValues record to SetupGraphs, which adds one data set per
 * labelled row to the canvas. Copy sends the canvas's picture to the clipboard through the
 * platform seam. Done, Escape and File > Close all close the window.
 */
#include "graphing/GraphWindow.h"

#include "formats/DataSet.h"
#include "graphing/GraphCanvas.h"
#include "graphing/GraphValues.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Picture.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/Seams.h"

namespace tamrix {

GraphWindow::GraphWindow() : Window(Frame::Document) {
  Layout();
  CreateControls();
  AddMenuHandlers();
  Show();
}

void GraphWindow::AddMenuHandlers() {
  AddMenuHandler("FileClose", [this] { return FileClose_Action(); });
}

bool GraphWindow::FileClose_Action() {
  Close();
  return true;
}

void GraphWindow::Layout() {
  SetTitle("Tamrix Graphing Window");
  SetContentSize(626, 558);
  SetMinimumContentSize(64, 64);
  SetMaximumContentSize(32000, 32000);
  SetResizable(false);
}

void GraphWindow::CreateControls() { CreateControls0(); }

void GraphWindow::CreateControls0() {
  theGraph_ = new GraphCanvas(Content());
  theGraph_->setObjectName("theGraph");
  theGraph_->setGeometry(20, 14, 586, 468);
  Tie(theGraph_, Anchors::All);
  // The canvas callbacks forward to virtual methods of the window, so a subclass can change how
  // values are formatted and how the frame is painted.
  theGraph_->FormatValue = [this](GraphCanvas& canvas, double value, bool isY) {
    return theGraph_FormatValue(canvas, value, isY);
  };
  theGraph_->Paint = [this](GraphCanvas& canvas, Graphics& g) { theGraph_Paint(canvas, g); };

  DoneButton_ = new PushButton(Content(), "DoneButton", "Done", QRect(526, 518, 80, 20));
  Tie(DoneButton_, Anchors::Right | Anchors::Bottom);
  DoneButton_->Action = [this] { DoneButton_Action(*DoneButton_); };
  // Done is the window's only way out: Escape presses it.
  DoneButton_->SetCancel(true);

  CopyButton_ = new PushButton(Content(), "CopyButton", "Copy", QRect(434, 518, 80, 20));
  Tie(CopyButton_, Anchors::Right | Anchors::Bottom);
  CopyButton_->Action = [this] { CopyButton_Action(*CopyButton_); };

  // Tab moves from Done to Copy.
  setTabOrder(DoneButton_, CopyButton_);
}

std::string GraphWindow::theGraph_FormatValue(GraphCanvas&, double value, bool) {
  return Format(value, "-#.0#");
}

void GraphWindow::theGraph_Paint(GraphCanvas&, Graphics& g) {
  g.DrawRect(0, 0, g.Width(), g.Height());
}

void GraphWindow::DoneButton_Action(PushButton&) { Close(); }

void GraphWindow::CopyButton_Action(PushButton&) {
  const auto picture = theGraph_->getPicture();
  // Nothing happens when the canvas has no picture or the platform supplies no clipboard setter.
  if (picture && Seams::Current().setClipboardPicture) {
    Seams::Current().setClipboardPicture(picture->CopyImage());
  }
}

void GraphWindow::SetupGraphs(std::shared_ptr<GraphValues> values) {
  gv = std::move(values);
  // A null record leaves `gv` null and the canvas without sets.
  if (!gv) return;
  for (int i = GraphValues::kRows - 1; i >= 0; --i) {
    // RowSet builds a new DataSet from the record's current arrays, so later changes to the record
    // do not reach the canvas.
    auto set = gv->RowSet(i);
    if (!set) continue;
    theGraph_->addSet(set);
    BackgroundTasks();
  }
  theGraph_->xLabel(gv->xstring);
}

}  // namespace tamrix
