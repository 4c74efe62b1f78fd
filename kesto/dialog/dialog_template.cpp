/*
 * Holds the dialog's layout as one constant table and looks up single entries by control id. Code
 * that needs the whole layout walks kControls up to kControlCount; findControl scans the same rows
 * for one id.
 */
#include "kesto/dialog/dialog_template.h"

#include "kesto/dialog/control_ids.h"

namespace kesto::dialog {

using K = ControlKind;

// Moving a row changes the tab order, and the five radio buttons must stay adjacent to remain one
// group. A combo box's height includes its opened list: the clock's 70 units from y 35 reach 105,
// across the group box that starts at 55.
const ControlTemplate kControls[] = {
    {IDC_BROWSE, K::pushButton, "&Browse", 253, 10, 44, 15, true},
    {IDC_HEXFILE, K::edit, nullptr, 5, 10, 240, 14, true},
    {IDOK, K::defaultPushButton, "Do It", 253, 60, 44, 14, true},
    {IDC_CLOCK, K::comboEditable, nullptr, 100, 35, 105, 70, true},
    {IDC_PORT, K::comboList, nullptr, 5, 35, 80, 63, true},
    {IDC_PROGRAM_VERIFY, K::radioButton, "Erase, &Program && Verify", 12, 65, 100, 10, true},
    {IDC_PROGRAM, K::radioButton, "Erase && Progra&m", 12, 76, 100, 10, true},
    {IDC_VERIFY, K::radioButton, "&Verify Device against HEX File", 12, 87, 115, 10, true},
    {IDC_READ, K::radioButton, "&Read Program Memory from Device and Write to HEX File", 12, 98,
     220, 10, true},
    {IDC_FLASH_TEST, K::radioButton, "Perform Flash Memory &Test", 12, 109, 220, 10, true},
    {IDC_BOOT_BLOCK, K::checkBox, "Write Protect &Boot Block", 12, 131, 94, 10, true},
    {IDC_READ_PROTECT, K::checkBox, "Read Protect &Whole Memory", 12, 142, 107, 10, true},
    {IDC_STATIC, K::label, "Memory Write Protection:", 12, 168, 105, 11, false},
    {IDC_PROTECTION, K::comboList, nullptr, 12, 185, 105, 90, true},
    {IDC_GET_FROM_DEVICE, K::pushButton, "&Get From Device", 228, 131, 63, 15, true},
    {IDCANCEL, K::pushButton, "Exit", 253, 76, 44, 14, true},
    {IDC_STATIC, K::label, "HEX-file:", 5, 0, 30, 10, false},
    {IDC_STATIC, K::groupBox, "Memory Lock Options", 5, 121, 115, 80, false},
    {IDC_PROGRESS, K::progressBar, nullptr, 7, 306, 290, 14, false},
    {IDC_STATUS, K::sunkenLabel, "Status Bar", 7, 291, 290, 10, false},
    {IDC_STATIC, K::groupBox, "Device Information", 125, 121, 172, 80, false},
    {IDC_STATIC, K::groupBox, "Action to Perform", 5, 55, 240, 67, false},
    {IDC_DEVICE_ID, K::readOnlyEdit, nullptr, 176, 151, 115, 14, false},
    {IDC_STATIC, K::label, "Device ID:", 130, 151, 38, 14, false},
    {IDC_LOCK_STATUS, K::readOnlyMultiLine, nullptr, 176, 171, 115, 25, false},
    {IDC_STATIC, K::label, "Lock Status:", 128, 171, 41, 25, false},
    {IDC_STATIC, K::label, "Parallel port:", 5, 25, 42, 10, false},
    {IDC_STATIC, K::label, "Device Clock Frequency (MHz):", 100, 25, 105, 10, false},
    {IDC_STATIC, K::picture, nullptr, 7, 204, 290, 84, false},
};
// Computed here because the header declares the array without a length; it follows the table when
// rows are added or removed.
const size_t kControlCount = sizeof kControls / sizeof kControls[0];

const ControlTemplate* findControl(int id) {
  // Labels, group boxes and the picture share this id, so a lookup could not tell them apart; it
  // yields null although such rows exist.
  if (id == IDC_STATIC) return nullptr;
  for (const ControlTemplate& control : kControls) {
    // Points into the static table, so it stays valid and the caller must not free it.
    if (control.id == id) return &control;
  }
  return nullptr;
}

}  // namespace kesto::dialog
