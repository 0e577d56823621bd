// The dialog templates: controls in template order (which is the tab order), positions
// in dialog units, texts, kinds and style flags.
#include "ProgramIcon.h"
#include "Resources.h"
#include "framework/Constants.h"

namespace morvex::res {
namespace {

// Unqualified: IDOK and IDCANCEL may be the platform's macros.
using namespace fw;
namespace cs = fw::ControlStyle;
namespace ds = fw::DialogStyle;

// The six texts of the setup dialog's protocol drop-down, in the order it lists them.
// ProtocolItems hands out this same array, so code that turns a selection into a protocol sees the
// same order.
constexpr std::string_view kProtocolItems[] = {
    "--- Ignore ---", "CBI", "CBI(F/W download)", "INITIALIZER", "BULK Only", "CB(Non interrupt)",
};

// The setup dialog's controls. Tab order follows this array, not the layout: the path label and
// its edit sit at the top (y 5 and 15) but come after Cancel here. The path edit is read-only and
// has no tab stop, so Tab never lands on it, and Refer is the first tab stop. IDOK carries the
// "&Save" text as the default push button, so Enter ends the dialog as Save. The maximum-entries
// label starts empty. Read as left, top, width, height, the boxes fit the dialog's 282 by 159:
// Cancel ends at 225 + 51 = 276.
constexpr ControlTemplate kSetupControls[] = {
    {IDC_REFER, ControlKind::pushButton, {220, 15, 55, 15}, "&Refer...", cs::tabStop | cs::group},
    {IDC_STATIC, ControlKind::label, {10, 35, 80, 8}, "VID/PID Entry &List :", cs::group},
    {IDC_ENTRY_LIST,
     ControlKind::listBox,
     {10, 45, 83, 90},
     "",
     cs::notify | cs::vScroll | cs::noIntegralHeight | cs::border | cs::tabStop | cs::group},
    {IDC_STATIC, ControlKind::groupBox, {100, 35, 175, 100}, "Setting", 0},
    {IDC_STATIC, ControlKind::label, {110, 50, 65, 10}, "&Vendor ID :", cs::group},
    {IDC_VID,
     ControlKind::edit,
     {185, 50, 40, 12},
     "",
     cs::upperCase | cs::autoHScroll | cs::border | cs::tabStop | cs::group},
    {IDC_STATIC, ControlKind::label, {230, 50, 35, 10}, "(Hex)", cs::centerVertically | cs::group},
    {IDC_STATIC, ControlKind::label, {110, 70, 65, 10}, "&Product ID :", cs::group},
    {IDC_PID,
     ControlKind::edit,
     {185, 70, 40, 12},
     "",
     cs::upperCase | cs::border | cs::tabStop | cs::group},
    {IDC_STATIC, ControlKind::label, {230, 70, 35, 10}, "(Hex)", cs::centerVertically | cs::group},
    {IDC_STATIC, ControlKind::label, {110, 90, 65, 12}, "Protcol &Type :", cs::group},
    {IDC_PROTOCOL,
     ControlKind::dropDownList,
     {185, 90, 85, 52},
     "",
     cs::vScroll | cs::tabStop | cs::group,
     kProtocolItems},
    {IDC_WRITE_PROTECT,
     ControlKind::autoCheckBox,
     {110, 115, 95, 10},
     "&Write Protect",
     cs::tabStop},
    {IDC_UPDATE,
     ControlKind::pushButton,
     {220, 115, 50, 15},
     "&Update",
     cs::multiLine | cs::tabStop},
    {IDOK, ControlKind::defPushButton, {165, 140, 55, 15}, "&Save", cs::tabStop},
    {IDCANCEL, ControlKind::pushButton, {225, 140, 51, 15}, "&Cancel", cs::tabStop},
    {IDC_STATIC, ControlKind::label, {10, 5, 110, 10}, "Location of KESTRIN.SYS :", cs::group},
    {IDC_PATH,
     ControlKind::edit,
     {10, 15, 205, 15},
     "",
     cs::readOnly | cs::autoHScroll | cs::border | cs::group},
    {IDC_STATIC, ControlKind::label, {10, 140, 70, 10}, "Maximum entries =", cs::group},
    {IDC_MAX_ENTRIES, ControlKind::label, {80, 140, 25, 10}, "", cs::centerVertically | cs::group},
    {IDC_TEXT_OUT, ControlKind::pushButton, {115, 140, 40, 15}, "Text out", cs::tabStop},
};

// The About box's controls. The icon entry passes an empty item list so that it can fill the two
// fields after it: the IDR_MAINFRAME resource id and a pointer to icon::kProgramIcon. The version
// label is marked noPrefix, so an '&' in its text would show as written rather than mark a
// mnemonic.
constexpr ControlTemplate kAboutControls[] = {
    {IDC_STATIC,
     ControlKind::icon,
     {11, 17, 20, 20},
     "",
     0,
     {},
     IDR_MAINFRAME,
     &icon::kProgramIcon},
    {IDC_STATIC,
     ControlKind::label,
     {40, 10, 119, 8},
     "MORVEX Version 1.0",
     cs::noPrefix | cs::group},
    {IDC_STATIC,
     ControlKind::label,
     {40, 25, 119, 8},
     "Free software, without warranty.",
     cs::group},
    {IDOK, ControlKind::defPushButton, {178, 7, 32, 14}, "OK", cs::tabStop | cs::group},
};

// Wide enough for a device line's IDs, protocol and mark; longer names scroll sideways. The
// note takes three lines of the font.
constexpr ControlTemplate kDevicePickerControls[] = {
    {IDC_STATIC,
     ControlKind::label,
     {7, 7, 316, 8},
     "USB mass-storage &devices attached now:",
     cs::group},
    {IDC_DEVICE_LIST,
     ControlKind::listBox,
     {7, 17, 316, 90},
     "",
     cs::notify | cs::vScroll | cs::hScroll | cs::noIntegralHeight | cs::border | cs::tabStop |
         cs::group},
    {IDC_DEVICE_NOTE, ControlKind::label, {7, 111, 316, 24}, "", cs::noPrefix | cs::group},
    {IDC_REFRESH, ControlKind::pushButton, {7, 140, 50, 14}, "&Refresh", cs::tabStop | cs::group},
    {IDOK, ControlKind::defPushButton, {217, 140, 50, 14}, "OK", cs::tabStop | cs::group},
    {IDCANCEL, ControlKind::pushButton, {273, 140, 50, 14}, "Cancel", cs::tabStop},
};

// As wide as the picker: a line holds the volume, the driver's path and its table's size.
constexpr ControlTemplate kDriverChooserControls[] = {
    {IDC_STATIC,
     ControlKind::label,
     {7, 7, 316, 8},
     "Several drivers lie in the disk image; choose the &one to open:",
     cs::group},
    {IDC_IMAGE_NAME, ControlKind::label, {7, 18, 316, 8}, "", cs::noPrefix | cs::group},
    {IDC_DRIVER_LIST,
     ControlKind::listBox,
     {7, 29, 316, 78},
     "",
     cs::vScroll | cs::noIntegralHeight | cs::border | cs::tabStop | cs::group},
    {IDOK, ControlKind::defPushButton, {217, 113, 50, 14}, "OK", cs::tabStop | cs::group},
    {IDCANCEL, ControlKind::pushButton, {273, 113, 50, 14}, "Cancel", cs::tabStop},
};

// Each dialog is given as id, caption, box, font face, point size, font weight (400), style flags
// and its controls. All four use Tahoma 9. Only the setup dialog is visible, centred and an app
// window; the About box, picker and chooser are plain modal popups. FindDialog scans this array in
// order, so the first entry with a given id wins.
constexpr DialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX,
     "About MORVEX",
     {0, 0, 217, 55},
     "Tahoma",
     9,
     400,
     ds::popup | ds::caption | ds::sysMenu | ds::modalFrame,
     kAboutControls},
    {IDD_SETUP_DIALOG,
     "KESTRIN.SYS VID/PID Setup",
     {0, 0, 282, 159},
     "Tahoma",
     9,
     400,
     ds::popup | ds::visible | ds::caption | ds::sysMenu | ds::modalFrame | ds::look3d |
         ds::center | ds::appWindow,
     kSetupControls},
    {IDD_DEVICE_PICKER,
     "Attached USB mass-storage devices",
     {0, 0, 330, 161},
     "Tahoma",
     9,
     400,
     ds::popup | ds::caption | ds::sysMenu | ds::modalFrame,
     kDevicePickerControls},
    {IDD_DRIVER_CHOOSER,
     "Drivers in the disk image",
     {0, 0, 330, 134},
     "Tahoma",
     9,
     400,
     ds::popup | ds::caption | ds::sysMenu | ds::modalFrame,
     kDriverChooserControls},
};

}  // namespace

// A span over the whole static array, four dialogs in the order above; it points into static
// storage, so it never outlives its data.
std::span<const fw::DialogTemplate> AllDialogs() {
    return kDialogs;
}

// A linear scan comparing each template's id with `id`; four entries make a scan cheaper than any
// index.
const fw::DialogTemplate* FindDialog(int id) {
    for (const auto& dialog : kDialogs) {
        if (dialog.id == id) {
            return &dialog;
        }
    }
    // An id no template has gives a null pointer, which the caller must check before use.
    return nullptr;
}

// The same array the drop-down is built from, so list positions and these texts always match.
std::span<const std::string_view> ProtocolItems() {
    return kProtocolItems;
}

}  // namespace morvex::res
