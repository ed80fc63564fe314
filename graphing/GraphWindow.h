#pragma once

#include <memory>
#include <string>

#include "platform/ui/Window.h"

namespace tamrix {

class GraphCanvas;
class GraphValues;
class Graphics;
class PushButton;

// A window that shows one computed graph on its own, with "Copy" (the
// graph's picture to the clipboard) and "Done" (also Escape, and File >
// Close while the window is in front). Create it with new (it
// deletes itself once closed), then hand it the record with SetupGraphs:
//
//   auto* window = new GraphWindow();
//   window->SetupGraphs(graphs);
//
// The window builds data sets of its own, so later computations do not
// change what it shows.
class GraphWindow : public Window {
 public:
  GraphWindow();

  // The record the window was set up from (shared, not a copy).
  std::shared_ptr<GraphValues> gv;

  virtual void Layout();
  virtual void CreateControls();

  // Tick and point labels: "-#.0#" on both axes.
  virtual std::string theGraph_FormatValue(GraphCanvas& canvas, double value, bool isY);
  // A frame round the canvas in the context's current colour.
  virtual void theGraph_Paint(GraphCanvas& canvas, Graphics& g);
  virtual void DoneButton_Action(PushButton& button);
  virtual void CopyButton_Action(PushButton& button);
  // One data set per row with a label, rows 3 down to 0, holding the
  // row's computed points; the x caption is the X variable's name.
  virtual void SetupGraphs(std::shared_ptr<GraphValues> values);
  // File > Close (Ctrl+W) closes the window, as Done and Escape do.
  virtual bool FileClose_Action();

 protected:
  void CreateControls0();
  void AddMenuHandlers();

 private:
  GraphCanvas* theGraph_ = nullptr;
  PushButton* DoneButton_ = nullptr;
  PushButton* CopyButton_ = nullptr;
};

}  // namespace tamrix
