#include "kesto/dialog/wx/wx_controls.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "kesto/dialog/control_ids.h"
#include "kesto/dialog/wx/wx_picture.h"

namespace kesto::dialog {
namespace {

// A read-only field: selectable with the mouse, but no tab stop.
class ReadOnlyField : public wxTextCtrl {
 public:
  ReadOnlyField(wxWindow* parent, int id, const wxPoint& position, const wxSize& size, long style)
      : wxTextCtrl(parent, id, wxString(), position, size, style | wxTE_READONLY) {}
  bool AcceptsFocusFromKeyboard() const override { return false; }
};

// The sunken edge around a label; no tab stop.
class SunkenEdge : public wxPanel {
 public:
  SunkenEdge(wxWindow* parent, const wxPoint& position, const wxSize& size)
      : wxPanel(parent, wxID_ANY, position, size, wxBORDER_SUNKEN) {}
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }
};

// A label inside a sunken edge.
CreatedControl sunkenLabel(wxWindow* parent, int id, const wxString& text, const wxPoint& position,
                           const wxSize& size) {
  auto* edge = new SunkenEdge(parent, position, size);
  const wxSize inside = edge->GetClientSize();
  auto* label = new wxStaticText(edge, id, text, wxPoint(2, 0), wxSize(inside.x - 4, inside.y),
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  return {edge, label};
}

// GTK draws its progress bar as a thin line across the middle; the template's bar
// fills its rectangle.
wxGauge* fullHeight(wxGauge* gauge, int height) {
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule =
      "progressbar trough, progressbar progress { min-height: " + std::to_string(height - 4) +
      "px; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(gauge->GetHandle())),
                                 GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  return gauge;
}

struct Placement {
  wxWindow* parent;
  int id;
  wxString text;
  wxPoint position;
  wxSize size;
  bool startsGroup;
  std::span<const unsigned char> bmp;
};

CreatedControl single(wxWindow* w) {
  return {w, w};
}

using Factory = CreatedControl (*)(const Placement&);

// One factory per kind, in the order of ControlKind.
const Factory kFactories[] = {
    // pushButton
    [](const Placement& p) {
      return single(new wxButton(p.parent, p.id, p.text, p.position, p.size));
    },
    // defaultPushButton
    [](const Placement& p) {
      auto* button = new wxButton(p.parent, p.id, p.text, p.position, p.size);
      button->SetDefault();
      return single(button);
    },
    // edit
    [](const Placement& p) {
      return single(new wxTextCtrl(p.parent, p.id, wxString(), p.position, p.size));
    },
    // readOnlyEdit
    [](const Placement& p) {
      return single(new ReadOnlyField(p.parent, p.id, p.position, p.size, 0));
    },
    // readOnlyMultiLine
    [](const Placement& p) {
      return single(
          new ReadOnlyField(p.parent, p.id, p.position, p.size, wxTE_MULTILINE | wxTE_DONTWRAP));
    },
    // comboEditable: the height is the drop-down's; the field keeps its own
    [](const Placement& p) {
      return single(new wxComboBox(p.parent, p.id, wxString(), p.position,
                                   wxSize(p.size.x, wxDefaultCoord), 0, nullptr, wxCB_DROPDOWN));
    },
    // comboList
    [](const Placement& p) {
      return single(new wxChoice(p.parent, p.id, p.position, wxSize(p.size.x, wxDefaultCoord)));
    },
    // radioButton
    [](const Placement& p) {
      return single(new wxRadioButton(p.parent, p.id, p.text, p.position, p.size,
                                      p.startsGroup ? wxRB_GROUP : 0));
    },
    // checkBox
    [](const Placement& p) {
      return single(new wxCheckBox(p.parent, p.id, p.text, p.position, p.size));
    },
    // label
    [](const Placement& p) {
      return single(new wxStaticText(p.parent, p.id, p.text, p.position, p.size));
    },
    // sunkenLabel
    [](const Placement& p) { return sunkenLabel(p.parent, p.id, p.text, p.position, p.size); },
    // groupBox
    [](const Placement& p) {
      return single(new wxStaticBox(p.parent, p.id, p.text, p.position, p.size));
    },
    // progressBar
    [](const Placement& p) {
      return single(fullHeight(
          new wxGauge(p.parent, p.id, 100, p.position, p.size, wxGA_HORIZONTAL | wxGA_SMOOTH),
          p.size.y));
    },
    // picture
    [](const Placement& p) {
      return single(new PictureControl(p.parent, p.position, p.size, p.bmp));
    },
};
static_assert(std::size(kFactories) == size_t(ControlKind::picture) + 1);

}  // namespace

wxString controlName(int id) {
  return wxString::Format("id%d", id);
}

CreatedControl createControl(wxWindow* dialog, const ControlTemplate& entry, bool startsGroup,
                             std::span<const unsigned char> bmp) {
  const Placement placement{
      dialog,
      entry.id == IDC_STATIC ? wxID_ANY : entry.id,
      wxString::FromUTF8(entry.text != nullptr ? entry.text : ""),
      dialog->ConvertDialogToPixels(wxPoint(entry.x, entry.y)),
      dialog->ConvertDialogToPixels(wxSize(entry.width, entry.height)),
      startsGroup,
      bmp,
  };
  CreatedControl created = kFactories[size_t(entry.kind)](placement);
  if (placement.id != wxID_ANY) created.control->SetName(controlName(entry.id));
  return created;
}

}  // namespace kesto::dialog
