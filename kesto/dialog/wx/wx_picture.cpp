#include "kesto/dialog/wx/wx_picture.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/mstream.h>

namespace kesto::dialog {
namespace {

// The picture as a bitmap; invalid when the bytes are not a BMP file.
wxBitmap pictureBitmap(std::span<const unsigned char> bmp) {
  if (bmp.empty()) return wxBitmap();
  wxMemoryInputStream stream(bmp.data(), bmp.size());
  wxImage image(stream, wxBITMAP_TYPE_BMP);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

}  // namespace

PictureControl::PictureControl(wxWindow* parent, const wxPoint& position, const wxSize& size,
                               std::span<const unsigned char> bmp)
    : wxPanel(parent, wxID_ANY, position, size, wxBORDER_SUNKEN), bitmap_(pictureBitmap(bmp)) {
  Bind(wxEVT_PAINT, &PictureControl::onPaint, this);
}

void PictureControl::onPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (!bitmap_.IsOk()) return;
  const wxSize area = GetClientSize();
  dc.DrawBitmap(bitmap_, (area.x - bitmap_.GetWidth()) / 2, (area.y - bitmap_.GetHeight()) / 2);
}

}  // namespace kesto::dialog
