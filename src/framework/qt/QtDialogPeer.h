// The Qt backend's dialog window: widgets made from a template, addressed by control ID.
#pragma once

#include <QDialog>
#include <QPointer>
#include <map>

#include "framework/Backend.h"
#include "framework/qt/QtMetrics.h"

class QWidget;

namespace morvex::fw::qt {

class DialogWindow;
class ListControl;

// Implements the backend's DialogPeer on Qt. There is one DialogWindow, and the control-taking
// methods take a control ID, which m_controls maps to a widget.
class QtDialogPeer final : public DialogPeer {
  public:
    // The host and the template are held by reference, so both must outlive the peer. The owner is
    // kept only as a QPointer to a QDialog, which reads null once that dialog is destroyed.
    QtDialogPeer(DialogHost& host, const DialogTemplate& dialog, QtDialogPeer* owner);
    ~QtDialogPeer() override;

    int RunModal() override;
    void EndModal(int result) override;
    bool IsRunning() const override;

    void SetTitle(std::string_view title) override;
    std::string Title() const override;
    void SetIcon(IconHandle icon, bool big) override;
    bool AppendSystemMenu(const MenuItem& item) override;
    bool IsIconic() const override;
    std::pair<int, int> ClientSize() const override;
    void DrawIconicIcon(IconHandle icon, int x, int y) override;
    std::pair<int, int> SystemIconSize() const override;

    bool HasControl(int id) const override;
    std::string GetText(int id) const override;
    void SetText(int id, std::string_view text) override;
    void Enable(int id, bool enable) override;
    bool IsEnabled(int id) const override;
    void SetFocus(int id) override;
    int FocusedControl() const override;
    void SetLimitText(int id, int maxChars) override;
    void SetSel(int id, int start, int end) override;
    std::pair<int, int> GetSel(int id) const override;
    int GetCheck(int id) const override;
    void SetCheck(int id, int state) override;
    int GetCount(int id) const override;
    int InsertString(int id, int index, std::string_view text) override;
    int DeleteString(int id, int index) override;
    void ResetContent(int id) override;
    std::string GetItemText(int id, int index) const override;
    std::intptr_t GetItemData(int id, int index) const override;
    int SetItemData(int id, int index, std::intptr_t data) override;
    int GetCurSel(int id) const override;
    int SetCurSel(int id, int index) override;

    // For the Qt test driver and the other prompts.
    QDialog* Window() const;
    QWidget* Control(int id) const;
    int ControlId(const QWidget* widget) const;
    // The controls without an ID, in template order.
    std::vector<QWidget*> StaticControls() const;
    PixelRect MapDialogRect(const DluRect& rect) const;
    DialogHost& Host() const { return m_host; }

  private:
    void Build();
    void AddControl(const ControlTemplate& control);
    void LinkLabelsAndTabOrder();
    // The list box or drop-down list with this ID; null for any other control.
    ListControl* List(int id) const;

    DialogHost& m_host;
    const DialogTemplate& m_template;
    QPointer<QDialog> m_owner;
    // Owned through unique_ptr and destroyed with the peer. The widget pointers in the two
    // containers below are plain pointers and carry no ownership.
    std::unique_ptr<DialogWindow> m_window;
    // Sorted by ID, with one widget per key.
    std::map<int, QWidget*> m_controls;
    // Keeps the order in which controls were added, which m_controls, sorted by ID, cannot. Each
    // widget is paired with its template, and those template pointers must stay valid for as long
    // as the peer uses them.
    std::vector<std::pair<const ControlTemplate*, QWidget*>> m_ordered;
    // The dialog font's base units in pixels, zero until set. They are the scale for the
    // template's dialog-unit rectangles (see ToPixels).
    DialogBaseUnits m_units;
    bool m_running = false;
    bool m_ended = false;
    int m_result = 0;
};

}  // namespace morvex::fw::qt
