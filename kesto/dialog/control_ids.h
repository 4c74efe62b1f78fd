// The programming dialog's control ids, as its template numbers them.
#pragma once

namespace kesto::dialog {

constexpr int IDOK = 1;      // "Do It", the default button; also the Enter key
constexpr int IDCANCEL = 2;  // "Exit", "Abort" while busy; also Escape and the close box
constexpr int IDC_HEXFILE = 1000;
constexpr int IDC_BROWSE = 1001;
constexpr int IDC_BOOT_BLOCK = 1002;
constexpr int IDC_READ_PROTECT = 1003;
constexpr int IDC_PROTECTION = 1004;
constexpr int IDC_DEVICE_ID = 1005;
constexpr int IDC_PROGRESS = 1006;
constexpr int IDC_STATUS = 1007;
constexpr int IDC_PROGRAM_VERIFY = 1008;
constexpr int IDC_PROGRAM = 1009;
constexpr int IDC_VERIFY = 1010;
constexpr int IDC_READ = 1011;
constexpr int IDC_LOCK_STATUS = 1012;
constexpr int IDC_GET_FROM_DEVICE = 1013;
constexpr int IDC_PORT = 1014;
constexpr int IDC_FLASH_TEST = 1015;
constexpr int IDC_CLOCK = 1019;
constexpr int IDC_STATIC = -1;  // labels, group boxes and the picture

}  // namespace kesto::dialog
