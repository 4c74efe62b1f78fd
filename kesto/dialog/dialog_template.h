// The dialog's template: window caption and size, and every control in template order
// (which is also the tab order), positions in dialog units.
#pragma once

#include <cstddef>

namespace kesto::dialog {

enum class ControlKind {
  pushButton,
  defaultPushButton,
  edit,          // bordered, horizontal auto-scroll
  readOnlyEdit,  // bordered, horizontal auto-scroll
  readOnlyMultiLine,
  comboEditable,  // drop-down with editable text, vertical scroll
  comboList,      // drop-down list, vertical scroll
  radioButton,    // automatic; the five form one group
  checkBox,       // automatic
  label,
  sunkenLabel,
  groupBox,
  progressBar,  // bordered, range 0..100
  picture,      // bitmap resource, centred at its real size, sunken edge
};

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char* text;  // "&" marks the access key, "&&" shows one ampersand; null for none
  int x, y, width, height;
  bool tabStop;
};

constexpr const char* kDialogCaption = "Vantrel QM4870 Flash Programmer";
constexpr int kDialogWidth = 303;  // client size in dialog units
constexpr int kDialogHeight = 327;

extern const ControlTemplate kControls[];
extern const size_t kControlCount;

// The template entry of a control id; null for an id the template does not have.
const ControlTemplate* findControl(int id);

}  // namespace kesto::dialog
