#include "kesto/dialog/wx/wx_text.h"

#include <wx/strconv.h>

namespace kesto::dialog {
namespace {

const wxMBConvUTF8& byteConversion() {
  static const wxMBConvUTF8 conversion(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
  return conversion;
}

bool isUtf8(const std::string& bytes) {
  return wxConvUTF8.ToWChar(nullptr, 0, bytes.data(), bytes.size()) != wxCONV_FAILED;
}

}  // namespace

wxString toWx(const std::string& bytes) {
  return wxString(bytes.data(), byteConversion(), bytes.size());
}

std::string fromWx(const wxString& text) {
  const std::string words(text.utf8_str());
  const wxScopedCharBuffer mapped = text.mb_str(byteConversion());
  std::string bytes(mapped.data(), mapped.length());
  // Private-use characters that give UTF-8 back were such characters, not bytes.
  return bytes.empty() || isUtf8(bytes) ? words : bytes;
}

}  // namespace kesto::dialog
