// The dialog's picture: bitmap resource 1007 drawn centred at its real size.
#pragma once

#include <wx/bitmap.h>

#include <wx/panel.h>
#include <span>

namespace kesto::dialog {

class PictureControl : public wxPanel {
 public:
  // bmp: the resource's bytes, a BMP file; none drawn when they do not read as one.
  PictureControl(wxWindow* parent, const wxPoint& position, const wxSize& size,
                 std::span<const unsigned char> bmp);
  const wxBitmap& bitmap() const { return bitmap_; }
  // Decoration only, never focused.
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

 private:
  void onPaint(wxPaintEvent& event);
  wxBitmap bitmap_;
};

}  // namespace kesto::dialog
