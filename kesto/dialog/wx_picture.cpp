#include "kesto/dialog/wx_picture.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "kesto/resources/resource_ids.h"

namespace kesto::dialog {
namespace {

// The library's picture resource as a bitmap; invalid when it cannot be read.
wxBitmap pictureBitmap() {
  const standins::ResourceEntry* entry = standins::findResource(
      resources::module(), resources::IDB_BITMAP_PICTURE, resources::kBitmapType);
  if (entry == nullptr) return wxBitmap();
  wxMemoryInputStream stream(standins::loadResource(entry), standins::sizeofResource(entry));
  wxImage image(stream, wxBITMAP_TYPE_BMP);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

}  // namespace

PictureControl::PictureControl(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxPanel(parent, wxID_ANY, position, size, wxBORDER_SUNKEN), bitmap_(pictureBitmap()) {
  Bind(wxEVT_PAINT, &PictureControl::onPaint, this);
}

void PictureControl::onPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (!bitmap_.IsOk()) return;
  const wxSize area = GetClientSize();
  dc.DrawBitmap(bitmap_, (area.x - bitmap_.GetWidth()) / 2, (area.y - bitmap_.GetHeight()) / 2);
}

}  // namespace kesto::dialog
