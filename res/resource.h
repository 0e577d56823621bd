// Resource IDs of the program: dialog templates, controls, strings, icon, menu command.
#pragma once

namespace morvex::res {

// Templates, strings, icon.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_SETUP_DIALOG = 102;
inline constexpr int IDS_DEVICES = 103;
inline constexpr int IDD_DEVICE_PICKER = 104;
inline constexpr int IDD_DRIVER_CHOOSER = 105;
inline constexpr int IDR_MAINFRAME = 128;

// The About item's system-menu command; system commands keep their low four bits free.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
// The attached-device picker's item beside it.
inline constexpr unsigned IDM_DEVICES = 0x0020;
static_assert((IDM_DEVICES & 0x000F) == 0 && IDM_DEVICES < 0xF000 && IDM_DEVICES != IDM_ABOUTBOX);

// Controls of the setup dialog.
inline constexpr int IDC_REFER = 1001;
inline constexpr int IDC_ENTRY_LIST = 1002;
inline constexpr int IDC_VID = 1004;
inline constexpr int IDC_PID = 1006;
inline constexpr int IDC_PROTOCOL = 1007;
inline constexpr int IDC_WRITE_PROTECT = 1010;
inline constexpr int IDC_PATH = 1011;
inline constexpr int IDC_UPDATE = 1012;
inline constexpr int IDC_MAX_ENTRIES = 1013;
inline constexpr int IDC_TEXT_OUT = 1014;

// Controls of the attached-device picker.
inline constexpr int IDC_DEVICE_LIST = 1020;
inline constexpr int IDC_DEVICE_NOTE = 1021;
inline constexpr int IDC_REFRESH = 1022;

// Controls of the chooser of a driver inside a disk image.
inline constexpr int IDC_IMAGE_NAME = 1030;
inline constexpr int IDC_DRIVER_LIST = 1031;

// The language every resource is tagged with (Japanese).
inline constexpr unsigned short kResourceLanguage = 0x0411;

}  // namespace morvex::res
