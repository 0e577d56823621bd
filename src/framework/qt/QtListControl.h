// The list box and the drop-down list, behind one face for the items the program keeps in them.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <cstdint>
#include <functional>

namespace morvex::fw::qt {

// The items of a list box or a drop-down list, as the platform's list messages reach either
// kind alike. Indexes are in range; the caller checks them against Count(). Changes made
// here never report a selection change.
class ListControl {
  public:
    virtual int Count() const = 0;
    virtual void Insert(int at, const QString& text) = 0;
    virtual void Remove(int at) = 0;
    virtual void Clear() = 0;
    virtual QString ItemText(int at) const = 0;
    virtual std::intptr_t ItemData(int at) const = 0;
    virtual void SetItemData(int at, std::intptr_t data) = 0;
    // The selected item, or -1 for none.
    virtual int Selected() const = 0;
    // -1 selects nothing.
    virtual void Select(int at) = 0;

  protected:
    ~ListControl() = default;
};

// A single-selection list box as the platform list box behaves: a click or a key always
// selects exactly one item; nothing a user does leaves it without a selection. Every click
// on an item reports a selection change once the button is released, whether the click
// changed the selection or not, so a click on the selected item reports too; keys report
// the changes they make.
class ListBoxWidget final : public QListWidget, public ListControl {
  public:
    explicit ListBoxWidget(QWidget* parent);

    // What a selection change made by the user runs; none until set.
    void OnUserSelection(std::function<void()> notify) { m_notify = std::move(notify); }

    int Count() const override;
    void Insert(int at, const QString& text) override;
    void Remove(int at) override;
    void Clear() override;
    QString ItemText(int at) const override;
    std::intptr_t ItemData(int at) const override;
    void SetItemData(int at, std::intptr_t data) override;
    int Selected() const override;
    void Select(int at) override;

  protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void Notify();

    std::function<void()> m_notify;
    bool m_clicking = false;  // between the left button's press on an item and its release
};

// A drop-down list: a combo box whose text is one of its items.
class DropDownList final : public QComboBox, public ListControl {
  public:
    explicit DropDownList(QWidget* parent);

    int Count() const override;
    void Insert(int at, const QString& text) override;
    void Remove(int at) override;
    void Clear() override;
    QString ItemText(int at) const override;
    std::intptr_t ItemData(int at) const override;
    void SetItemData(int at, std::intptr_t data) override;
    int Selected() const override;
    void Select(int at) override;
};

}  // namespace morvex::fw::qt
