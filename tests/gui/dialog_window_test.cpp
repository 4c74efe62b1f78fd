// The dialog's window as the template draws it: caption, size, every control of the
// right kind with its text, in template order, at its dialog-unit rectangle; and a
// screenshot of it.
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <cstdlib>

#include "kesto/dialog/control_ids.h"
#include "kesto/dialog/dialog_template.h"
#include "kesto/dialog/settings.h"
#include "kesto/dialog/wx/wx_picture.h"
#include "tests/gui/dialog_fixture.h"

namespace kesto::test {
namespace {

using dialog::ControlKind;

template <typename T>
bool is(wxWindow* w) {
  return dynamic_cast<T*>(w) != nullptr;
}
bool isDefault(wxWindow* w) {
  auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(w));
  return top != nullptr && top->GetDefaultItem() == w;
}
bool textField(wxWindow* w, bool editable, bool multiLine) {
  auto* field = dynamic_cast<wxTextCtrl*>(w);
  return field != nullptr && field->IsEditable() == editable && field->IsMultiLine() == multiLine;
}

// What the toolkit's control of each kind is; the outer window of a sunken label is an
// edge holding a label.
bool hasKind(wxWindow* w, ControlKind kind) {
  switch (kind) {
    case ControlKind::pushButton:
      return is<wxButton>(w) && !isDefault(w);
    case ControlKind::defaultPushButton:
      return is<wxButton>(w) && isDefault(w);
    case ControlKind::edit:
      return textField(w, true, false);
    case ControlKind::readOnlyEdit:
      return textField(w, false, false);
    case ControlKind::readOnlyMultiLine:
      return textField(w, false, true);
    case ControlKind::comboEditable:
      return is<wxComboBox>(w) && !w->HasFlag(wxCB_READONLY);
    case ControlKind::comboList:
      return is<wxChoice>(w);
    case ControlKind::radioButton:
      return is<wxRadioButton>(w);
    case ControlKind::checkBox:
      return is<wxCheckBox>(w);
    case ControlKind::label:
      return is<wxStaticText>(w);
    case ControlKind::sunkenLabel:
      return w->HasFlag(wxBORDER_SUNKEN) && w->GetChildren().size() == 1 &&
             is<wxStaticText>(w->GetChildren().front());
    case ControlKind::groupBox:
      return is<wxStaticBox>(w);
    case ControlKind::progressBar:
      return is<wxGauge>(w) && static_cast<wxGauge*>(w)->GetRange() == 100;
    case ControlKind::picture:
      return is<dialog::PictureControl>(w) && w->HasFlag(wxBORDER_SUNKEN);
  }
  return false;
}

// Template entries whose text the window shows as it stands (the status line's is
// replaced at the start).
bool keepsTemplateText(const dialog::ControlTemplate& entry) {
  return entry.text != nullptr && entry.id != dialog::IDC_STATUS;
}

class DialogWindow : public DialogTest {};

TEST_F(DialogWindow, ShowsEveryTemplateControlInOrderAtItsDialogUnits) {
  const int answer = run(startWith(blinkHex()), [&] {
    ASSERT_TRUE(driver.waitShown());
    driver.onGui([&] {
      wxDialog* dialog = driver.dialog();
      EXPECT_EQ(dialog->GetTitle(), dialog::kDialogCaption);
      const wxWindowList& children = dialog->GetChildren();
      ASSERT_EQ(children.size(), dialog::kControlCount);
      size_t i = 0;
      std::vector<int> tabStops;
      for (wxWindow* child : children) {
        const dialog::ControlTemplate& entry = dialog::kControls[i++];
        SCOPED_TRACE(testing::Message() << "template entry " << i << ", id " << entry.id);
        EXPECT_TRUE(hasKind(child, entry.kind));
        if (keepsTemplateText(entry)) {
          EXPECT_EQ(child->GetLabel(), entry.text);
        }
        if (child->AcceptsFocusFromKeyboard()) tabStops.push_back(child->GetId());
        // Dialog units from the dialog's own font: x in quarters of the average
        // character width, y in eighths of its height.
        const wxSize font(dialog->GetCharWidth(), dialog->GetCharHeight());
        EXPECT_EQ(child->GetPosition().x, std::lround(entry.x * font.x / 4.0));
        EXPECT_EQ(child->GetPosition().y, std::lround(entry.y * font.y / 8.0));
        EXPECT_EQ(child->GetSize().x, std::lround(entry.width * font.x / 4.0));
      }
      std::vector<int> templateTabStops;
      for (size_t k = 0; k < dialog::kControlCount; ++k) {
        if (dialog::kControls[k].tabStop) templateTabStops.push_back(dialog::kControls[k].id);
      }
      EXPECT_EQ(tabStops, templateTabStops);
    });
    driver.exit();
  });
  EXPECT_EQ(answer, 0);
}

TEST_F(DialogWindow, IsAFixedCentredWindowOfTheTemplateSizeWithItsPicture) {
  const int answer = run(startWith(blinkHex()), [&] {
    ASSERT_TRUE(driver.waitShown());
    driver.onGui([&] {
      wxDialog* dialog = driver.dialog();
      const wxSize font(dialog->GetCharWidth(), dialog->GetCharHeight());
      EXPECT_EQ(dialog->GetClientSize(), wxSize(std::lround(dialog::kDialogWidth * font.x / 4.0),
                                                std::lround(dialog::kDialogHeight * font.y / 8.0)));
      EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(dialog->GetHandle())));
      EXPECT_FALSE(dialog->HasFlag(wxMINIMIZE_BOX));
      EXPECT_FALSE(dialog->HasFlag(wxMAXIMIZE_BOX));
      EXPECT_TRUE(dialog->HasFlag(wxCLOSE_BOX));
      EXPECT_EQ(dialog->GetParent(), nullptr);

      const wxRect screen = wxDisplay(dialog).GetGeometry();
      const wxRect frame = dialog->GetScreenRect();
      const wxPoint offCentre =
          frame.GetPosition() + frame.GetSize() / 2 - (screen.GetPosition() + screen.GetSize() / 2);
      EXPECT_LE(std::abs(offCentre.x), 1);
      EXPECT_LE(std::abs(offCentre.y), frame.height - dialog->GetClientSize().y + 1);

      auto* picture = dynamic_cast<dialog::PictureControl*>(dialog->GetChildren().back());
      ASSERT_NE(picture, nullptr);
      ASSERT_TRUE(picture->bitmap().IsOk());
      EXPECT_EQ(picture->bitmap().GetSize(), wxSize(450, 144));
    });
    driver.press("Escape");
    driver.waitEnded();
  });
  EXPECT_EQ(answer, 0);
}

// The focus the dialog sets at the start is the one it has once shown.
TEST_F(DialogWindow, KeepsTheFocusItSetsAtTheStart) {
  const struct {
    const char* name;
    std::string file;
    int focused;
  } cases[] = {
      {"a file: Do It", blinkHex(), dialog::IDOK},
      {"no file: the file field", root.file("missing.hex"), dialog::IDC_HEXFILE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(startWith(c.file), [&] {
      ASSERT_TRUE(driver.waitShown());
      driver.onGui([&] { EXPECT_EQ(wxWindow::FindFocus(), driver.control(c.focused)); });
      driver.exit();
    });
  }
}

// The status line shows a text as it stands: an "&" in a file name is no access key.
TEST_F(DialogWindow, StatusLineShowsAMissingStartFileAsItIsNamed) {
  const std::string missing = root.file("R&D board.hex");
  run(startWith(missing), [&] {
    ASSERT_TRUE(driver.waitShown());
    driver.onGui([&] {
      auto* status = static_cast<wxStaticText*>(driver.control(dialog::IDC_STATUS));
      const std::string shown = "There is no file named \"" + missing + "\"";
      EXPECT_EQ(status->GetLabelText(), wxString::FromUTF8(shown));
      EXPECT_EQ(status->GetLabel(), wxControl::EscapeMnemonics(wxString::FromUTF8(shown)));
      EXPECT_EQ(driver.label(dialog::IDC_HEXFILE), "");
    });
    driver.exit();
  });
}

// The dialog as it is painted after "Get From Device", saved as a PNG in the build
// folder: the real window, its picture shown at real size in the middle of the
// picture control. It opens as a user reopens it, on the file the last run remembered,
// a user's /home/user/boards/blink.hex, so that the picture names none of the build
// machine's folders; the query reads no file.
TEST_F(DialogWindow, Screenshot) {
  const std::string board = "/home/user/boards/blink.hex";
  dialog::storeSettings(board, 1, 24.0f);
  KestoStartParameters start;
  run(start, [&] {
    ASSERT_TRUE(driver.waitShown());
    driver.onGui([&] {
      EXPECT_EQ(driver.label(dialog::IDC_HEXFILE), board);
      EXPECT_EQ(driver.label(dialog::IDC_STATUS), "Ready.");
    });
    driver.click(dialog::IDC_GET_FROM_DEVICE);
    ASSERT_TRUE(driver.waitUntil([&] {
      return driver.label(dialog::IDC_STATUS) == "Device information successfully obtained!" &&
             driver.control(dialog::IDC_GET_FROM_DEVICE)->IsThisEnabled();
    }));
    ASSERT_TRUE(driver.waitPainted());
    driver.onGui([&] {
      wxDialog* dialog = driver.dialog();
      const wxSize size = dialog->GetClientSize();
      wxWindowDC window(dialog);
      wxBitmap shot(size);
      wxMemoryDC memory(shot);
      ASSERT_TRUE(memory.Blit(0, 0, size.x, size.y, &window, 0, 0));
      memory.SelectObject(wxNullBitmap);
      wxImage::AddHandler(new wxPNGHandler);
      ASSERT_TRUE(shot.SaveFile(KESTO_SCREENSHOT, wxBITMAP_TYPE_PNG));

      wxImage saved;
      ASSERT_TRUE(saved.LoadFile(KESTO_SCREENSHOT, wxBITMAP_TYPE_PNG));
      EXPECT_EQ(saved.GetSize(), size);
      auto* picture = static_cast<dialog::PictureControl*>(dialog->GetChildren().back());
      const wxImage drawn = picture->bitmap().ConvertToImage();
      const wxPoint centre = picture->GetScreenRect().GetPosition() +
                             picture->GetClientAreaOrigin() + picture->GetClientSize() / 2 -
                             dialog->GetScreenPosition() - dialog->GetClientAreaOrigin();
      const wxPoint pictureOrigin = centre - drawn.GetSize() / 2;
      int same = 0, points = 0;
      for (int y = 0; y < drawn.GetHeight(); y += 7) {
        for (int x = 0; x < drawn.GetWidth(); x += 7) {
          const wxPoint at = pictureOrigin + wxPoint(x, y);
          ++points;
          same += saved.GetRed(at.x, at.y) == drawn.GetRed(x, y) &&
                  saved.GetGreen(at.x, at.y) == drawn.GetGreen(x, y) &&
                  saved.GetBlue(at.x, at.y) == drawn.GetBlue(x, y);
        }
      }
      EXPECT_EQ(same, points);
    });
    driver.exit();
  });
}

}  // namespace
}  // namespace kesto::test
