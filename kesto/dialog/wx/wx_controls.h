// The wx control of each kind of template control, placed at its dialog-unit
// rectangle converted with the dialog's font.
#pragma once

#include <wx/window.h>

#include <span>

#include "kesto/dialog/dialog_template.h"

namespace kesto::dialog {

struct CreatedControl {
  wxWindow* outer;    // the dialog's child, at the template's rectangle
  wxWindow* control;  // what holds the text and state: outer, or a child of it
};

// Creates the control on dialog; startsGroup begins a new group of radio buttons; a
// picture shows bmp, a BMP file's bytes.
CreatedControl createControl(wxWindow* dialog, const ControlTemplate& entry, bool startsGroup,
                             std::span<const unsigned char> bmp);

// The wx name of a control with an id: "id1000"; tests find controls by it.
wxString controlName(int id);

}  // namespace kesto::dialog
