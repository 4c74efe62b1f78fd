#include "kesto/dialog/wx/wx_dialog_view.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "kesto/dialog/control_ids.h"
#include "kesto/dialog/dialog_template.h"
#include "kesto/dialog/wx/wx_controls.h"
#include "kesto/dialog/wx/wx_text.h"

namespace kesto::dialog {
namespace {

// The lock status field holds "\r\n" line breaks; the toolkit's multi-line field
// takes "\n".
bool multiLine(wxWindow* w) {
  auto* field = dynamic_cast<wxTextCtrl*>(w);
  return field != nullptr && field->IsMultiLine();
}
wxString toField(wxString text) {
  text.Replace("\r\n", "\n");
  return text;
}
wxString fromField(wxString text) {
  text.Replace("\n", "\r\n");
  return text;
}

// The platform's filter ends with "||"; the toolkit's takes no empty last pair.
wxString fileFilter() {
  wxString filter = kHexFileFilter;
  while (filter.EndsWith("|")) filter.RemoveLast();
  return filter;
}

// A name given for saving without an extension gets the default one; a file chosen
// to be opened is taken as it is named.
wxString withDefaultExtension(const wxString& path) {
  wxFileName name(path);
  if (!name.HasExt()) name.SetExt(kHexDefaultExtension);
  return name.GetFullPath();
}

// The chosen file's name as the system has it, byte for byte: the toolkit's own text
// of it goes through the locale's encoding and is empty for a name that does not fit.
std::string chosenPath(wxFileDialog& chooser) {
  gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser.GetHandle()));
  std::string path = name != nullptr ? name : "";
  g_free(name);
  return path;
}

}  // namespace

WxDialogView::WxDialogView(const ViewNeeds& needs)
    : needs_(needs),
      dialog_(new wxDialog(nullptr, wxID_ANY, kDialogCaption, wxDefaultPosition, wxDefaultSize,
                           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxDIALOG_NO_PARENT)) {
  // The system's GUI font stands in for the template's 8-point font; dialog units
  // are converted with it.
  dialog_->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  const wxSize client = dialog_->ConvertDialogToPixels(wxSize(kDialogWidth, kDialogHeight));
  dialog_->SetClientSize(client);
  dialog_->SetMinClientSize(client);
  dialog_->SetMaxClientSize(client);

  // Created in template order, which is the tab order.
  bool radioGroupStarted = false;
  for (const ControlTemplate& entry : needs_.controls) {
    const bool radio = entry.kind == ControlKind::radioButton;
    const CreatedControl created =
        createControl(dialog_, entry, radio && !radioGroupStarted, needs_.picture);
    radioGroupStarted = radioGroupStarted || radio;
    if (entry.id != IDC_STATIC) controls_[entry.id] = created.control;
  }
  dialog_->Centre();
  calls_ = std::make_unique<GuiCalls>(dialog_);
  presenter_ = std::make_unique<WxMessagePresenter>(dialog_, calls_.get(), needs_.defaultButton);
  bindEvents();
}

WxDialogView::~WxDialogView() {
  calls_->stop();
  delete dialog_;
}

void WxDialogView::bindEvents() {
  auto command = [this](wxCommandEvent& event) {
    if (controls_.count(event.GetId()) != 0 && events_.command) events_.command(event.GetId());
  };
  dialog_->Bind(wxEVT_BUTTON, command);
  dialog_->Bind(wxEVT_RADIOBUTTON, command);
  dialog_->Bind(wxEVT_CHECKBOX, command);
  dialog_->Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) {
    if (events_.initDialog) events_.initDialog();
  });
  // The close box is "Exit"/"Abort"; the behaviour decides whether the window ends.
  dialog_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    event.Veto();
    if (events_.command) events_.command(IDCANCEL);
  });
  dialog_->Bind(wxEVT_CHAR_HOOK, &WxDialogView::onKey, this);
}

// Escape is "Exit"/"Abort"; Enter is "Do It" unless a button has the focus and takes it.
void WxDialogView::onKey(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_ESCAPE) {
    if (events_.command) events_.command(IDCANCEL);
    return;
  }
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    if (dynamic_cast<wxButton*>(wxWindow::FindFocus()) != nullptr) {
      event.Skip();
      return;
    }
    if (control(IDOK)->IsThisEnabled() && events_.command) events_.command(IDOK);
    return;
  }
  event.Skip();
}

void WxDialogView::runModal() {
  dialog_->ShowModal();
  calls_->stop();
}

wxWindow* WxDialogView::control(int id) const {
  const auto found = controls_.find(id);
  if (found == controls_.end()) needs_.assertionFailed("found != controls_.end()", __LINE__);
  return found->second;
}

void WxDialogView::setText(int id, const std::string& text) {
  calls_->show([this, id, text] {
    wxWindow* w = control(id);
    if (multiLine(w)) {
      static_cast<wxTextCtrl*>(w)->ChangeValue(toField(toWx(text)));
    } else if (auto* entry = dynamic_cast<wxTextEntry*>(w)) {
      entry->ChangeValue(toWx(text));
    } else if (auto* list = dynamic_cast<wxItemContainerImmutable*>(w)) {
      list->SetStringSelection(toWx(text));
    } else if (auto* label = dynamic_cast<wxStaticText*>(w)) {
      label->SetLabelText(toWx(text));  // run texts are shown as they are, "&" included
    } else {
      w->SetLabel(toWx(text));
    }
  });
}

std::string WxDialogView::text(int id) const {
  return calls_->get<std::string>([this, id] {
    wxWindow* w = control(id);
    if (multiLine(w)) return fromWx(fromField(static_cast<wxTextCtrl*>(w)->GetValue()));
    if (auto* entry = dynamic_cast<wxTextEntry*>(w)) return fromWx(entry->GetValue());
    if (auto* list = dynamic_cast<wxItemContainerImmutable*>(w)) {
      return fromWx(list->GetStringSelection());
    }
    if (auto* label = dynamic_cast<wxStaticText*>(w)) return fromWx(label->GetLabelText());
    return fromWx(w->GetLabel());
  });
}

void WxDialogView::enable(int id, bool enabled) {
  calls_->show([this, id, enabled] { control(id)->Enable(enabled); });
}

bool WxDialogView::isEnabled(int id) const {
  return calls_->get<bool>([this, id] { return control(id)->IsThisEnabled(); });
}

void WxDialogView::check(int id, bool checked) {
  calls_->show([this, id, checked] {
    wxWindow* w = control(id);
    if (auto* box = dynamic_cast<wxCheckBox*>(w)) box->SetValue(checked);
    if (auto* radio = dynamic_cast<wxRadioButton*>(w)) radio->SetValue(checked);
  });
}

bool WxDialogView::isChecked(int id) const {
  return calls_->get<bool>([this, id] {
    wxWindow* w = control(id);
    if (auto* box = dynamic_cast<wxCheckBox*>(w)) return box->GetValue();
    if (auto* radio = dynamic_cast<wxRadioButton*>(w)) return radio->GetValue();
    return false;
  });
}

void WxDialogView::addItem(int id, const std::string& item) {
  calls_->show([this, id, item] {
    if (auto* list = dynamic_cast<wxItemContainer*>(control(id))) list->Append(toWx(item));
  });
}

void WxDialogView::select(int id, int index) {
  calls_->show([this, id, index] {
    if (auto* list = dynamic_cast<wxItemContainerImmutable*>(control(id))) {
      list->SetSelection(index < 0 ? wxNOT_FOUND : index);
    }
  });
}

int WxDialogView::selection(int id) const {
  return calls_->get<int>(
      [this, id] {
        auto* list = dynamic_cast<wxItemContainerImmutable*>(control(id));
        return list != nullptr ? list->GetSelection() : -1;
      },
      -1);
}

void WxDialogView::caretToEnd(int id) {
  calls_->show([this, id] {
    if (auto* entry = dynamic_cast<wxTextEntry*>(control(id))) entry->SetInsertionPointEnd();
  });
}

void WxDialogView::selectAll(int id) {
  calls_->show([this, id] {
    if (auto* entry = dynamic_cast<wxTextEntry*>(control(id))) entry->SelectAll();
  });
}

void WxDialogView::focus(int id) {
  calls_->show([this, id] { control(id)->SetFocus(); });
}

void WxDialogView::setProgress(int id, int position) {
  calls_->show([this, id, position] {
    if (auto* gauge = dynamic_cast<wxGauge*>(control(id))) gauge->SetValue(position);
  });
}

void WxDialogView::setBold(int id) {
  calls_->show([this, id] {
    wxWindow* w = control(id);
    wxFont font = w->GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    w->SetFont(font);
  });
}

std::optional<std::string> WxDialogView::chooseFile(bool save) {
  return calls_->get<std::optional<std::string>>([this, save]() -> std::optional<std::string> {
    wxFileDialog chooser(dialog_, wxFileSelectorPromptStr, wxString(), wxString(), fileFilter(),
                         save ? wxFD_SAVE : wxFD_OPEN);
    if (chooser.ShowModal() != wxID_OK) return std::nullopt;
    const std::string path = chosenPath(chooser);
    return save ? fromWx(withDefaultExtension(toWx(path))) : path;
  });
}

void WxDialogView::postClick(int id) {
  calls_->post([this, id] {
    if (events_.command) events_.command(id);
  });
}

void WxDialogView::postAppMessage() {
  calls_->post([this] {
    if (events_.appMessage) events_.appMessage();
  });
}

void WxDialogView::postQuit() {
  calls_->post([this] { endDialog(); });
}

void WxDialogView::endDialog() {
  if (dialog_->IsModal()) dialog_->EndModal(IDCANCEL);
}

}  // namespace kesto::dialog
