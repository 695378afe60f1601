// Options as a user sets them in the inspectors and the saving panel, and back.
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QToolButton>
#include <functional>

#include "gui/colouredit.h"
#include "gui/propertyinspector.h"
#include "job/caption/fontlookup.h"
#include "windowfixture.h"

namespace scalvo::test {
namespace {

class InspectorTest : public WindowTest {
 public:
  // Tries "imageproperties" first and then "effectsinspector", and returns the first inspector
  // whose Editor(option) is non-null. If neither has a row for the option, it records a non-fatal
  // failure and returns null.
  PropertyInspector* Inspector(const std::string& option) {
    for (const char* name : {"imageproperties", "effectsinspector"}) {
      auto* inspector = Find<PropertyInspector>(name);
      if (inspector->Editor(option)) {
        // Bring its panel to the front, as a user would before editing.
        inspector->parentWidget()->parentWidget()->raise();
        return inspector;
      }
    }
    ADD_FAILURE() << "no row for " << option;
    return nullptr;
  }
  template <class T>
  T* Editor(const std::string& option) {
    // Finds the editor among the inspector's children by an object name equal to the option name.
    // It must also be of type T: a wrong T gives null, which the EXPECT reports together with the
    // option name.
    auto* editor = Inspector(option)->findChild<T*>(QString::fromStdString(option));
    EXPECT_NE(editor, nullptr) << option;
    return editor;
  }
  // A click on the box itself: a check row has no text beside it to click on.
  static void ClickCheck(QCheckBox* check) {
    // initFrom copies the check's rect, state and direction, so subElementRect returns the
    // indicator's rectangle in the check's own coordinates under whatever style is applied.
    QStyleOptionButton option;
    option.initFrom(check);
    const QRect box = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
    QTest::mouseClick(check, Qt::LeftButton, {}, box.center());
  }
  // selectAll first, so the typed keys replace the current text instead of being appended to it.
  // keyClicks sends one key event per character, as a user's typing would.
  void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
};

// Covers every option except those in SavingOptions. Each must have a row whose caption matches
// its Caption, an editor in that row, and the right parent row.
TEST_F(InspectorTest, EveryOptionHasItsRowInItsGroupWithChildRowsIndented) {
  // at() throws for any group missing from this map, so an option in an unlisted group fails the
  // test instead of being skipped quietly.
  const std::map<TOptionGroup, const char*> where = {
      {TOptionGroup::ImageSettings, "imageproperties"},
      {TOptionGroup::FilenameChanger, "imageproperties"},
      {TOptionGroup::ImageEffects, "effectsinspector"},
      {TOptionGroup::TextCaption, "effectsinspector"}};
  for (const TOptionInfo& option : JobSettings::Options()) {
    if (option.Group == TOptionGroup::SavingOptions) continue;
    auto* inspector = Find<PropertyInspector>(where.at(option.Group));
    QTreeWidgetItem* item = inspector->Item(option.Name);
    // ASSERT rather than EXPECT, because the lines after it dereference item.
    ASSERT_NE(item, nullptr) << option.Name;
    EXPECT_EQ(item->text(0).toStdString(), option.Caption);
    EXPECT_NE(inspector->Editor(option.Name), nullptr) << option.Name;
    QTreeWidgetItem* parent = item->parent();
    // An option without a parent hangs from its group's header row, matched by the group caption.
    // A child option hangs directly from its parent option's row, which is what indents it.
    if (option.Parent.empty())
      EXPECT_EQ(parent->text(0), PropertyInspector::GroupCaption(option.Group)) << option.Name;
    else
      EXPECT_EQ(parent, inspector->Item(option.Parent)) << option.Name;
  }
  for (const char* name : {"imageproperties", "effectsinspector"}) {
    auto* inspector = Find<PropertyInspector>(name);
    // The panel is raised before its geometry is measured, as Inspector() does before editing.
    inspector->parentWidget()->parentWidget()->raise();
    EXPECT_EQ(inspector->header()->sectionSize(0), 250);
    // The first child of the first top-level item is the first option row under the first group.
    QTreeWidgetItem* row = inspector->topLevelItem(0)->child(0);
    // QTRY_COMPARE keeps polling until the row reaches its height, since the layout may not have
    // settled straight after the raise.
    QTRY_COMPARE(inspector->visualItemRect(row).height(), 20);
  }
  // The counts fix the lengths of both drop-down lists. The last resizing entry is blank, and the
  // ResizingMethod edit case below depends on that.
  auto* resizing = Editor<QComboBox>("ResizingMethod");
  EXPECT_EQ(resizing->count(), 14);
  EXPECT_EQ(resizing->itemText(13), "");
  EXPECT_EQ(Editor<QComboBox>("roundcornerssize")->count(), 49);
}

// One user edit: the option to check, an action that edits it through its widget, and the text the
// job settings must hold afterwards.
struct EditCase {
  const char* option;
  std::function<void(InspectorTest&)> edit;
  const char* value;
};

TEST_F(InspectorTest, EditsReachTheJobSettings) {
  // The cases run in order on one window, so each starts from whatever the earlier cases left. For
  // example, the two framecolor cases type into the same edit: the five-digit "#12AB3" leaves the
  // setting at "#000000", and the full "#12AB3f" is then stored exactly as typed.
  const EditCase cases[] = {
      {"imageformat",
       [](InspectorTest& t) { QTest::keyClick(t.Editor<QComboBox>("imageformat"), Qt::Key_Down); },
       "JPEG"},
      {"ResizingMethod",
       [](InspectorTest& t) {
         // Key_End selects the last item, the blank one, so the setting becomes the empty string.
         QTest::keyClick(t.Editor<QComboBox>("ResizingMethod"), Qt::Key_End);
       },
       ""},
      {"jpeghuffman", [](InspectorTest& t) { t.ClickCheck(t.Editor<QCheckBox>("jpeghuffman")); },
       "false"},
      {"sharpenmore", [](InspectorTest& t) { t.ClickCheck(t.Editor<QCheckBox>("sharpenmore")); },
       "true"},
      {"jpgquality",
       [](InspectorTest& t) { QTest::keyClick(t.Editor<QSpinBox>("jpgquality"), Qt::Key_Up); },
       "80"},
      {"jpegsmoothing",
       [](InspectorTest& t) { QTest::keyClick(t.Editor<QSpinBox>("jpegsmoothing"), Qt::Key_Up); },
       "1"},
      {"sepiacontrast",
       [](InspectorTest& t) { QTest::keyClick(t.Editor<QSlider>("sepiacontrast"), Qt::Key_Right); },
       "55"},
      {"resizewidth", [](InspectorTest& t) { t.Type(t.Editor<QLineEdit>("resizewidth"), "640"); },
       "640"},
      {"resizeheight", [](InspectorTest& t) { t.Type(t.Editor<QLineEdit>("resizeheight"), "abc"); },
       "abc"},
      {"prefix", [](InspectorTest& t) { t.Type(t.Editor<QLineEdit>("prefix"), "x_"); }, "x_"},
      {"framecolor",
       [](InspectorTest& t) { t.Type(t.Editor<ColourEdit>("framecolor")->Edit(), "#12AB3"); },
       "#000000"},
      {"framecolor",
       [](InspectorTest& t) { t.Type(t.Editor<ColourEdit>("framecolor")->Edit(), "#12AB3f"); },
       "#12AB3f"},
      {"fontcolor",
       [](InspectorTest& t) {
         // Sets the colour that the fixture's dialogs hand back before the swatch is clicked. The
         // setting should then hold it as "#ABCDEF".
         t.dialogs->colour = QColor(0xAB, 0xCD, 0xEF);
         QTest::mouseClick(t.Editor<ColourEdit>("fontcolor")->Swatch(), Qt::LeftButton);
       },
       "#ABCDEF"},
      {"textalignment",
       [](InspectorTest& t) { QTest::keyClick(t.Editor<QComboBox>("textalignment"), Qt::Key_End); },
       "Bottom Right"},
  };
  // SCOPED_TRACE tags each failure with its option. The setting is read straight after the edit,
  // so the widget must write it back at once, without any event-loop turn in between.
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.option);
    c.edit(*this);
    EXPECT_EQ(Job().settings.Text(c.option), c.value);
  }
  // A font is taken by its name as the list shows it.
  auto* fonts = Editor<QComboBox>("fontname");
  EXPECT_EQ(fonts->currentText(), "Arial");
  // The installed families, after the default that only an alias provides.
  QStringList installed{"Arial"};
  // The expected list is "Arial" first, then the families in the order InstalledFontFamilies
  // returns them. The comparison requires that exact order.
  for (const std::string& family : InstalledFontFamilies())
    installed << QString::fromStdString(family);
  QStringList listed;
  for (int i = 0; i < fonts->count(); ++i) listed << fonts->itemText(i);
  EXPECT_EQ(listed, installed);
  EXPECT_TRUE(listed.contains("Liberation Sans"));
  // Key_End picks the last listed family. The setting must then equal the text the combo shows.
  QTest::keyClick(fonts, Qt::Key_End);
  EXPECT_EQ(QString::fromStdString(Job().settings.Text("fontname")), fonts->currentText());
}

// Settings changed directly, not through the widgets, must show in the editors. A font name that
// is not in the list still appears as the combo's text.
TEST_F(InspectorTest, ChangesMadeElsewhereShowInTheRows) {
  JobSettings& settings = Job().settings;
  settings.Set("imageformat", "GIF");
  settings.SetChecked("blur", true);
  settings.Set("jpgquality", "35");
  settings.Set("sepiacontrast", "10");
  settings.Set("resizewidth", "800");
  settings.Set("fontcolor", "#FFFFFE");
  settings.Set("fontname", "Some Font Not Installed");
  EXPECT_EQ(Editor<QComboBox>("imageformat")->currentText(), "GIF");
  EXPECT_TRUE(Editor<QCheckBox>("blur")->isChecked());
  EXPECT_EQ(Editor<QSpinBox>("jpgquality")->value(), 35);
  EXPECT_EQ(Editor<QSlider>("sepiacontrast")->value(), 10);
  EXPECT_EQ(Editor<QLineEdit>("resizewidth")->text(), "800");
  EXPECT_EQ(Editor<ColourEdit>("fontcolor")->Text(), "#FFFFFE");
  EXPECT_EQ(Editor<QComboBox>("fontname")->currentText(), "Some Font Not Installed");
  // Showing a value writes nothing back.
  EXPECT_EQ(settings.Text("fontname"), "Some Font Not Installed");
}

// The folder box starts with two fixed entries, a blank one and "[Source Folder]/". A folder is
// added to the list only after it is picked in the folder dialog.
TEST_F(WindowTest, SavingPanelSetsTheFolderAndRemembersChosenOnes) {
  auto* box = Find<QComboBox>("savefolder");
  const QStringList fixed{"", "[Source Folder]/"};
  auto items = [box] {
    QStringList list;
    for (int i = 0; i < box->count(); ++i) list << box->itemText(i);
    return list;
  };
  EXPECT_EQ(items(), fixed);

  // Each typed character updates the setting, but typing adds no list entry.
  QTest::keyClicks(box->lineEdit(), "/tmp/out");
  EXPECT_EQ(Job().settings.Text("savefolder"), "/tmp/out");
  EXPECT_EQ(items(), fixed);  // typing remembers nothing

  // dialogs->folder is what the folder dialog returns. Button1 opens it with the title "Save In"
  // and a new-folder option.
  dialogs->folder = "/srv/pictures";
  Click("Button1");
  EXPECT_EQ(dialogs->lastTitle, "Save In");
  EXPECT_TRUE(dialogs->lastOfferedNewFolder);
  EXPECT_EQ(Job().settings.Text("savefolder"), "/srv/pictures");
  EXPECT_EQ(box->currentText(), "/srv/pictures");
  EXPECT_EQ(items(), fixed + QStringList{"/srv/pictures"});

  // An empty result stands for a cancelled dialog and leaves the setting unchanged.
  dialogs->folder.clear();  // cancelled
  Click("Button1");
  EXPECT_EQ(Job().settings.Text("savefolder"), "/srv/pictures");

  // Emitting the signal opens the line edit's context menu. The menu is then found among the
  // visible top-level widgets, and ClearList1 is its clear action.
  emit box->lineEdit()->customContextMenuRequested(QPoint(2, 2));
  QAction* clear = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
      clear = menu->findChild<QAction*>("ClearList1");
  ASSERT_NE(clear, nullptr);
  clear->trigger();
  // Clearing drops only the chosen folders. The fixed entries and the current text stay.
  EXPECT_EQ(items(), fixed);
  EXPECT_EQ(box->currentText(), "/srv/pictures");

  Job().settings.Set("savefolder", "[Source Folder]/");
  EXPECT_EQ(box->currentText(), "[Source Folder]/");
}

// Checks both directions for each of the four check boxes: a click writes the setting, and a
// setting written in code moves the box.
TEST_F(WindowTest, SavingCheckBoxesFollowAndSetTheJob) {
  for (const char* name : {"retainfolderstructure", "useexiforientation", "enablechangepreview",
                           "showprocessedimageafterprocessing"}) {
    SCOPED_TRACE(name);
    auto* check = Find<QCheckBox>(name);
    EXPECT_EQ(check->isChecked(), Job().settings.Checked(name));
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(check->isChecked(), Job().settings.Checked(name));
    // Sets the opposite of the box's current state, so the box has to change for the check to
    // pass.
    Job().settings.SetChecked(name, !check->isChecked());
    EXPECT_EQ(check->isChecked(), Job().settings.Checked(name));
  }
}

}  // namespace
}  // namespace scalvo::test
