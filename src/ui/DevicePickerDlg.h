// CDevicePickerDlg: the USB mass-storage devices attached now, one of which the user takes
// into the setup dialog's fields.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/AttachedDevice.h"
#include "devices/DeviceList.h"
#include "framework/Dialog.h"

namespace morvex::ui {

// Whether an entry of the loaded table has these IDs.
using InTableCheck = std::function<bool(std::uint16_t vid, std::uint16_t pid)>;

// One line of the list: "VID_0781&PID_5567  BULK Only  (in the table)  SanDisk Corp. Cruzer
// Blade". The parts of a known width come first, so that a long name, cut at the list's
// edge, hides none of them; a part nobody knows is left out. The name is as
// devices::DeviceName gives it.
std::string DeviceLine(const devices::AttachedDevice& device, bool inTable);
// What the picker says while `device` is selected: the protocol it suggests, or why it has
// none, and what OK will do.
std::string DeviceNote(const devices::AttachedDevice& device, bool inTable);

class CDevicePickerDlg : public fw::CDialog {
  public:
    // `source` is asked when the picker opens and on every Refresh.
    CDevicePickerDlg(devices::DeviceSource source, InTableCheck inTable,
                     fw::CWnd* pParent = nullptr);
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

    devices::DeviceSource m_source;
    InTableCheck m_inTable;
    std::vector<devices::AttachedDevice> m_devices;
    std::optional<std::string> m_failure;  // why the devices could not be listed
    std::optional<devices::AttachedDevice> m_chosen;
};

}  // namespace morvex::ui
