#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "engine/EquationSet.h"
#include "graphing/GraphValues.h"
#include "platform/core/FolderItem.h"
#include "document/model/DisplayPreferences.h"
#include "shell/DocumentWindow.h"

namespace tamrix {

class GraphCanvas;
class Graphics;
class Label;
class ListBox;
class MenuItem;
class PushButton;
class TabPanel;
class TextField;
struct DocumentContents;
struct GraphRequest;

// The document window: equations on the first tab, the variables table on
// the second, graph settings and a preview on the third, and a status line
// below the tabs. Every edit re-parses or re-solves the window's equation
// set and shows the outcome.
class EquationWindow : public DocumentWindow {
  Q_OBJECT

 public:
  // A colour swatch of the graphing tab; Index() is its Y row.
  class YColorSwatch : public QWidget {
   public:
    YColorSwatch(QWidget* parent, int index);
    int Index() const { return index_; }
    std::function<void(YColorSwatch& swatch, Graphics& g)> Paint;
    std::function<bool(YColorSwatch& swatch, int x, int y)> MouseDown;

   protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

   private:
    int index_;
  };

  static constexpr int kGraphRows = 4;

  EquationWindow();
  ~EquationWindow() override;

  // The window the program keeps as the class's default instance; a new
  // window that becomes it when there is none.
  static EquationWindow* Default();

  // Fields.
  std::shared_ptr<EquationSet> equations;
  // theFile is DocumentWindow's.
  bool modified = false;
  std::shared_ptr<DisplayPreferences> dispPrefs;
  std::shared_ptr<GraphValues> graphs;

  // Control accessors.
  TabPanel* WhichPanel() const { return whichPanel_; }
  ListBox* theVariables() const { return variables_; }
  ListBox* theEquations() const { return equationsList_; }
  Label* StaticText(int number) const;  // 1 to 13
  TextField* theXVbl() const { return xVbl_; }
  TextField* theXStart() const { return xStart_; }
  TextField* theXFinish() const { return xFinish_; }
  TextField* theXStep() const { return xStep_; }
  TextField* theYExpression(int index) const;
  TextField* theYConstraintVbl(int index) const;
  TextField* theYConstraintExpr(int index) const;
  YColorSwatch* theYColor(int index) const;
  GraphCanvas* theGraphPreview() const { return preview_; }
  PushButton* thePreviewButton() const { return previewButton_; }
  PushButton* theExportButton() const { return exportButton_; }
  PushButton* theGraphButton() const { return graphButton_; }
  Label* theStatus() const { return status_; }

  // Control event handlers.
  void theVariables_Open();
  bool theVariables_CellClick(int row, int column, int x, int y);
  void theVariables_CellAction(int row, int column);
  bool theVariables_SortColumn(int column);
  void theEquations_Open();
  void theEquations_CellAction(int row, int column);
  bool theEquations_CellClick(int row, int column, int x, int y);
  bool theEquations_SortColumn(int column);
  std::string theGraphPreview_FormatValue(GraphCanvas& canvas, double value, bool isY);
  void theGraphPreview_Paint(GraphCanvas& canvas, Graphics& g);
  void theYColor_Paint(YColorSwatch& swatch, Graphics& g);
  bool theYColor_MouseDown(YColorSwatch& swatch, int x, int y);
  void thePreviewButton_Action();
  void theExportButton_Action();
  void theGraphButton_Action();
  bool theStatus_MouseDown(int x, int y);

  // Menu items of the shared menu bar, by name.
  MenuItem* MenuItemNamed(const std::string& name) const;

  // Window events.
  void AddMenuHandlers();
  void Event_Open();
  void Event_EnableMenuItems() override;
  bool Event_CancelClose(bool appQuitting) override;

  // Menu actions.
  bool FileClose_Action();
  bool FileSave_Action();
  bool FileSaveAs_Action();
  bool EditPreferences_Action();
  bool SolverSolve_Action();
  bool EditDeleteVariable_Action();
  bool ViewEquations_Action();
  bool ViewVariables_Action();
  bool VariablesInsertVariable_Action();
  bool SolverGraph_Action();
  bool ViewGraph_Action();

  // Public methods.
  // Writes the document; false when nothing was written (cancelled dialog,
  // a text too long for the format, a failed write).
  bool SaveEverything(bool saveAs);
  // Reads a document from theFile, or from a file the user picks.
  void LoadEverything() override;
  // The same; false when nothing changed (cancelled, unreadable, invalid).
  bool LoadDocument();
  void ShowListOfSets(const std::string& explanation, int32_t count,
                      const std::vector<std::string>& texts);
  bool IsEmpty() override;
  std::string AskYesNoCancel(const std::string& question);
  void SetDispPrefs();
  std::string AskForString(const std::string& prompt);
  // Computes the graph values and refills the preview; false (the values
  // and the preview as they were) when it could not.
  bool ComputeGraph();
  void DoGraph();
  bool HasFile(const FolderItem& file) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void UpdateVariables();
  void SnarfVariablesTo(EquationSet& set);
  void AddExtraEquation();
  void AddExtraVariable();
  void DoSolution();
  void ParseEquations();
  void UpdateEquations();
  bool NeedIterativeSolve() const;
  void SnarfDispPrefs();
  void UpdateOneVariable(int32_t row, const std::string& name, const ValuePtr& value);
  bool NeedBinarySearch() const;
  void SnarfVariables();

  bool someUndefined = false;

 private:
  void Layout();
  void CreateControls();
  void CreateControls0();
  void CreateControls1();
  // Places a control given in window content coordinates on `parent` (the
  // content or a tab page) and ties it to `edges`.
  void Place(QWidget* control, int left, int top, int width, int height, int edges);
  QWidget* Page(int tab) const;
  struct PagePlace {
    QWidget* control;
    QRect rect;  // in window content coordinates
    int edges;
  };
  void PlaceOnPage(const PagePlace& place);
  void PlacePageControls();
  void ExplainUndetermined(int row);
  DocumentContents Contents();
  void Apply(const DocumentContents& contents);
  GraphRequest Request() const;
  void RefillPreview();
  void OnEquationRowMoved();
  // Runs `action` now, or once the computation under way has ended.
  void WhenIdle(std::function<void()> action);

  TabPanel* whichPanel_ = nullptr;
  ListBox* variables_ = nullptr;
  ListBox* equationsList_ = nullptr;
  std::array<Label*, 14> staticTexts_{};
  TextField* xVbl_ = nullptr;
  TextField* xStart_ = nullptr;
  TextField* xFinish_ = nullptr;
  TextField* xStep_ = nullptr;
  std::array<TextField*, kGraphRows> yExpression_{};
  std::array<TextField*, kGraphRows> yConstraintVbl_{};
  std::array<TextField*, kGraphRows> yConstraintExpr_{};
  std::array<YColorSwatch*, kGraphRows> yColor_{};
  GraphCanvas* preview_ = nullptr;
  PushButton* previewButton_ = nullptr;
  PushButton* exportButton_ = nullptr;
  PushButton* graphButton_ = nullptr;
  Label* status_ = nullptr;
  // Where the tab pages start in the content, and the controls on them.
  QPoint pageOffset_;
  std::vector<PagePlace> pagePlaces_;
  // The file of the last successful save or load.
  std::shared_ptr<FolderItem> confirmedFile_;

  static QPointer<EquationWindow> defaultInstance_;
};

}  // namespace tamrix
