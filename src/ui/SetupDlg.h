// CSetupDlg: the setup dialog, where the whole job is done.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "disk/DiskFileSystem.h"
#include "framework/Dialog.h"
#include "image/DriverImage.h"
#include "image/FileSystem.h"
#include "ui/DevicePickerDlg.h"

namespace morvex::ui {

class CSetupDlg : public fw::CDialog {
  public:
    // `files` and `allocate` stand in for the file system and the heap in tests.
    explicit CSetupDlg(fw::CWnd* pParent = nullptr, FileSystem& files = SystemFileSystem(),
                       DriverImage::BufferAllocator allocate = {});
    ~CSetupDlg() override;

    // Where "Attached devices..." finds the devices; until set, the system's, named from usb.ids.
    void SetDeviceSource(devices::DeviceSource source) { m_deviceSource = std::move(source); }

  protected:
    void DoDataExchange(fw::CDataExchange* pDX) override;
    bool OnInitDialog() override;
    // The OK command: OnSave.
    void OnOK() override;

    void OnSysCommand(unsigned nID, long lParam);
    void OnPaint();
    fw::IconHandle OnQueryDragIcon();
    void OnRefer();
    void OnSelchangeEntryList();
    void OnUpdateEntry();
    void OnTextOut();
    void OnSave();
    void OnDevices();

    void EnableEditing(bool enable);

    static const fw::MessageMap* GetThisMessageMap();
    const fw::MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

  private:
    // The files inside the disk image the driver was loaded from; null for a driver file.
    // Declared before the image, which reads through it.
    std::unique_ptr<disk::DiskFileSystem> m_disk;
    // m_nTableOffset, m_nLength and m_pBuffer.
    std::unique_ptr<DriverImage> m_image;
    // Where the driver lives as shown and reported: its path, or IMAGE::PATH.
    std::string m_strPath;
    // The name the image's file layer opens the driver by: m_strPath, or the path inside.
    std::string m_strOpenPath;
    int m_nProtocol = -1;
    bool m_bWriteProtect = false;
    int m_nEntry = -1;
    std::string m_strPID;
    std::string m_strVID;
    std::string m_strMaxEntries;
    fw::IconHandle m_hIcon;

    FileSystem& m_files;
    std::optional<devices::DeviceSource> m_deviceSource;

    DriverImage::BufferAllocator m_allocate;

    // The image `image` searched, a driver in it chosen and loaded: false when nothing was
    // loaded and the dialog is as it was (the chooser cancelled); true otherwise, a refusal
    // shown as a failed load is.
    bool ReferInsideImage(const std::string& image);
    // An image over `files` with its buffer; null, the message shown, when memory is short.
    std::unique_ptr<DriverImage> NewImage(FileSystem& files);
    // A load that came to nothing: `shownPath` in the path field, no capacity, editing off.
    void ShowFailedLoad(const std::string& shownPath, std::string_view message);
    // The loaded table listed and editing enabled.
    void ShowLoadedTable();

    // Shows a device chosen in the picker as an edit, as if the user had selected and typed it.
    void TakeDevice(const devices::AttachedDevice& device);
};

// Where a minimized window's icon goes: centred, the halves truncated toward zero.
std::pair<int, int> MinimizedIconOrigin(int clientWidth, int clientHeight, int iconWidth,
                                        int iconHeight);

}  // namespace morvex::ui
