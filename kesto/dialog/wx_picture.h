// The dialog's picture: bitmap resource 1007 drawn centred at its real size.
#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>

namespace kesto::dialog {

class PictureControl : public wxPanel {
 public:
  PictureControl(wxWindow* parent, const wxPoint& position, const wxSize& size);
  const wxBitmap& bitmap() const { return bitmap_; }
  // Decoration only, never focused.
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

 private:
  void onPaint(wxPaintEvent& event);
  wxBitmap bitmap_;
};

}  // namespace kesto::dialog
