// CDevicePickerDlg: the USB mass-storage devices attached now, one of which the user takes
// into the setup dialog's fields.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/AttachedDevice.h"
#include "framework/Dialog.h"

namespace morvex::ui {

// Where the picker gets its devices: asked when it opens and on every Refresh.
using DeviceSource = std::function<std::vector<devices::AttachedDevice>()>;
// Whether an entry of the loaded table has these IDs.
using InTableCheck = std::function<bool(std::uint16_t vid, std::uint16_t pid)>;

// The devices the system lists, named from the first usb.ids on the search path of the
// program at `executablePath` (on Windows the copy beside it). The file is read once, on the
// first call that finds a device, and kept for later calls.
DeviceSource SystemDeviceSource(const std::string& executablePath);

// One line of the list: "VID_0781&PID_5567  SanDisk Corp. Cruzer Blade  BULK Only", then
// "(in the table)" when `inTable`. Each name is usb.ids' where it has one, else the device's
// own string; a part nobody knows is left out.
std::string DeviceLine(const devices::AttachedDevice& device, bool inTable);
// What the picker says while `device` is selected: the protocol it suggests, or why it has
// none, and what OK will do.
std::string DeviceNote(const devices::AttachedDevice& device, bool inTable);

class CDevicePickerDlg : public fw::CDialog {
  public:
    CDevicePickerDlg(DeviceSource source, InTableCheck inTable, fw::CWnd* pParent = nullptr);
    ~CDevicePickerDlg() override;

    // The device selected when OK ended the dialog; nothing otherwise.
    const std::optional<devices::AttachedDevice>& GetChosenDevice() const { return m_chosen; }

  protected:
    bool OnInitDialog() override;
    void OnOK() override;

    void OnRefresh();
    void OnSelchangeDeviceList();

    static const fw::MessageMap* GetThisMessageMap();
    const fw::MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

  private:
    // Asks the source again and lists its devices, keeping the selected one where it still is.
    void FillList();
    void ShowNote();
    bool IsInTable(const devices::AttachedDevice& device) const;
    // The device the list's selection stands for, or null.
    const devices::AttachedDevice* SelectedDevice();

    DeviceSource m_source;
    InTableCheck m_inTable;
    std::vector<devices::AttachedDevice> m_devices;
    std::optional<devices::AttachedDevice> m_chosen;
};

}  // namespace morvex::ui
