// The window as it opens, and leaving it.
#include <QDockWidget>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>

#include "windowfixture.h"

namespace scalvo::test {
namespace {

TEST_F(WindowTest, OpensEmptyWithOnlyLoadingAndExitLive) {
  // The title is checked only in builds with 8-byte pointers.
  if constexpr (sizeof(void*) == 8) {
    EXPECT_EQ(window->windowTitle(), "Norvale Scalvo v5.05 (64 Bit)");
  }
  // Nothing is listed when the window opens.
  EXPECT_EQ(Count(), "Count : 0");
  EXPECT_EQ(Find<QProgressBar>("progressbar")->text(), "0%");
  EXPECT_GE(window->minimumWidth(), 986);
  EXPECT_GE(window->minimumHeight(), 589);

  QStringList captions;
  QStringList live;
  for (QToolButton* button : Find<QToolBar>("toolbar")->findChildren<QToolButton*>()) {
    if (button->text().isEmpty()) continue;  // the bar's own extension button
    captions << button->text();
    if (button->isEnabled()) live << button->text();
  }
  // QStringList comparison is ordered, so the buttons must come from findChildren in exactly this
  // order.
  EXPECT_EQ(captions, (QStringList{"Load Files", "Load Folders", "Clear List", "Start", "Stop",
                                   "Zip Originals", "Load Settings Profile",
                                   "Save Settings Profile", "Help", "About", "Exit"}));
  // While the list is empty, Start, Stop, Clear List and Zip Originals are off.
  EXPECT_EQ(live, (QStringList{"Load Files", "Load Folders", "Load Settings Profile",
                               "Save Settings Profile", "Help", "About", "Exit"}));
  // Buttons that are off do not react.
  Click("startbutton");
  // If a disabled button reacted, it would show as a message or a question recorded by the script.
  Click("clearbutton");
  Click("zipbutton");
  EXPECT_TRUE(dialogs->messages.isEmpty());
  EXPECT_TRUE(dialogs->questions.isEmpty());
}

TEST_F(WindowTest, PanelsStartInTheirPlacesWithControlCenterInFront) {
  struct Panel {
    const char* name;
    const char* caption;
    Qt::DockWidgetArea area;
  };
  // Each panel's object name, its title and the dock area it starts in. The log panel has an empty
  // title.
  const Panel panels[] = {
      {"controlcenterpanel", "Control Center", Qt::LeftDockWidgetArea},
      {"imagepropertiespanel", "Image and Filename Properties", Qt::LeftDockWidgetArea},
      {"effectspanel", "Image Effects and Text Captions Properties", Qt::LeftDockWidgetArea},
      {"savingpanel", "Saving Options", Qt::LeftDockWidgetArea},
      {"logpanel", "", Qt::LeftDockWidgetArea},
      {"beforepanel", "Before", Qt::RightDockWidgetArea},
      {"afterpanel", "After", Qt::RightDockWidgetArea},
  };
  for (const Panel& panel : panels) {
    QDockWidget* dock = Find<QDockWidget>(panel.name);
    EXPECT_EQ(dock->windowTitle(), panel.caption) << panel.name;
    EXPECT_EQ(window->dockWidgetArea(dock), panel.area) << panel.name;
  }
  auto* control = Find<QDockWidget>("controlcenterpanel");
  // The list leaves out the queried dock itself, so the three-panel tab group gives 2.
  const QList<QDockWidget*> tabbed = window->tabifiedDockWidgets(control);
  EXPECT_EQ(tabbed.size(), 2);
  EXPECT_TRUE(tabbed.contains(Find<QDockWidget>("imagepropertiespanel")));
  EXPECT_TRUE(tabbed.contains(Find<QDockWidget>("effectspanel")));
  // Only the front tab of the group has a visible region; the tabs behind it have none.
  EXPECT_FALSE(control->visibleRegion().isEmpty());
  EXPECT_TRUE(Find<QDockWidget>("imagepropertiespanel")->visibleRegion().isEmpty());

  // Saving options below the tab group, the log below them.
  auto top = [](QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).y(); };
  // Each top is the dock's y position in window coordinates, so a smaller value means the dock
  // sits higher.
  EXPECT_LT(top(control), top(Find<QDockWidget>("savingpanel")));
  EXPECT_LT(top(Find<QDockWidget>("savingpanel")), top(Find<QDockWidget>("logpanel")));
  EXPECT_LT(top(Find<QDockWidget>("beforepanel")), top(Find<QDockWidget>("afterpanel")));
}

// Says how the close is requested and whether the scripted answer to the question is Yes.
struct ExitCase {
  const char* how;
  bool answer;
  // Failure messages show the case as, for example, "button Yes" instead of raw bytes.
  friend void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.how << (c.answer ? " Yes" : " No");
  }
};

class WindowExit : public WindowTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(WindowExit, AsksFirstAndClosesOnlyOnYes) {
  const ExitCase& c = GetParam();
  // Only one answer is queued, so a second question would fail the test through the script and be
  // answered No.
  dialogs->answers = {c.answer};
  if (std::string(c.how) == "button")
    Click("exitbutton");
  else
    window->close();  // what the title bar's close button does
  EXPECT_EQ(dialogs->questions, QStringList{"Do You Want to Exit?"});
  // After No the window stays visible; after Yes it closes.
  EXPECT_EQ(window->isVisible(), !c.answer);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowExit,
                         testing::Values(ExitCase{"button", false}, ExitCase{"button", true},
                                         ExitCase{"titlebar", false}, ExitCase{"titlebar", true}),
                         [](const auto& info) {
                           // Test names such as "titlebarNo" must be unique among the cases.
                           return std::string(info.param.how) + (info.param.answer ? "Yes" : "No");
                         });

}  // namespace
}  // namespace scalvo::test
