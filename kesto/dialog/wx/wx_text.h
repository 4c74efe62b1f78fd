// Texts between the dialog (bytes: UTF-8 where they are words, any bytes where they
// name a file) and the toolkit. Bytes that are not UTF-8 become private-use
// characters, one a byte, as the toolkit's own file dialog hands such file names over,
// so that a field shows the name as well as it can and gives back the same bytes.
#pragma once

#include <wx/string.h>

#include <string>

namespace kesto::dialog {

wxString toWx(const std::string& bytes);
std::string fromWx(const wxString& text);

}  // namespace kesto::dialog
