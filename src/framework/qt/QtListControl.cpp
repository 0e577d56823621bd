// The list box and the drop-down list, behind one face for the items the program keeps in them.
#include "framework/qt/QtListControl.h"

#include <QMouseEvent>
#include <QSignalBlocker>

namespace morvex::fw::qt {

ListBoxWidget::ListBoxWidget(QWidget* parent) : QListWidget(parent) {
    // Reports the selection changes that keys make. During a left click on an item the report is
    // held back, and mouseReleaseEvent reports once instead.
    QObject::connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_clicking) {
            Notify();
        }
    });
}

int ListBoxWidget::Count() const {
    return count();
}

void ListBoxWidget::Insert(int at, const QString& text) {
    // QSignalBlocker silences itemSelectionChanged for the scope, so a program-made change never
    // reaches the notify callback. Each blocked method below relies on this.
    const QSignalBlocker quiet(this);
    insertItem(at, text);
}

void ListBoxWidget::Remove(int at) {
    const QSignalBlocker quiet(this);
    // takeItem only detaches the item from the list, so it must be deleted here.
    delete takeItem(at);
}

void ListBoxWidget::Clear() {
    const QSignalBlocker quiet(this);
    clear();
}

QString ListBoxWidget::ItemText(int at) const {
    return item(at)->text();
}

std::intptr_t ListBoxWidget::ItemData(int at) const {
    // Data lives in Qt::UserRole as a qlonglong. An item never given data holds an invalid
    // QVariant, whose toLongLong() is 0.
    return static_cast<std::intptr_t>(item(at)->data(Qt::UserRole).toLongLong());
}

void ListBoxWidget::SetItemData(int at, std::intptr_t data) {
    const QSignalBlocker quiet(this);
    item(at)->setData(Qt::UserRole, static_cast<qlonglong>(data));
}

int ListBoxWidget::Selected() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    // No selection gives -1, and so does a selection of more than one item.
    return selected.size() == 1 ? row(selected.front()) : -1;
}

void ListBoxWidget::Select(int at) {
    const QSignalBlocker quiet(this);
    if (at >= 0) {
        // ClearAndSelect makes this row the only selected one and the current one. scrollToItem
        // then brings it into view.
        setCurrentRow(at, QItemSelectionModel::ClearAndSelect);
        scrollToItem(item(at));
    } else {
        // Clearing the selection alone would leave a current row behind, so the current index is
        // reset to none as well.
        clearSelection();
        setCurrentRow(-1, QItemSelectionModel::Clear);
    }
}

QItemSelectionModel::SelectionFlags ListBoxWidget::selectionCommand(const QModelIndex& index,
                                                                    const QEvent*) const {
    // A click on empty space below the items changes nothing, so the user cannot clear the
    // selection. Any click or key on an item replaces the selection with that one row, whatever
    // modifiers are held.
    if (!index.isValid()) {
        return QItemSelectionModel::NoUpdate;
    }
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

void ListBoxWidget::mousePressEvent(QMouseEvent* event) {
    // Set only by a left press that lands on an item, and it mutes the itemSelectionChanged report
    // until the release.
    m_clicking =
        event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid();
    QListWidget::mousePressEvent(event);
}

void ListBoxWidget::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    // Reports even when the click left the selection as it was. A release that follows a press
    // elsewhere reports nothing.
    if (m_clicking && event->button() == Qt::LeftButton) {
        m_clicking = false;
        Notify();
    }
}

void ListBoxWidget::Notify() {
    if (m_notify) {
        m_notify();
    }
}

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent) {}

int DropDownList::Count() const {
    return count();
}

void DropDownList::Insert(int at, const QString& text) {
    const QSignalBlocker quiet(this);
    insertItem(at, text);
}

void DropDownList::Remove(int at) {
    const QSignalBlocker quiet(this);
    removeItem(at);
}

void DropDownList::Clear() {
    const QSignalBlocker quiet(this);
    clear();
}

QString DropDownList::ItemText(int at) const {
    return itemText(at);
}

std::intptr_t DropDownList::ItemData(int at) const {
    return static_cast<std::intptr_t>(itemData(at).toLongLong());
}

void DropDownList::SetItemData(int at, std::intptr_t data) {
    setItemData(at, static_cast<qlonglong>(data));
}

int DropDownList::Selected() const {
    return currentIndex();
}

void DropDownList::Select(int at) {
    const QSignalBlocker quiet(this);
    // Blocked so currentIndexChanged does not fire for the program's own choice. An index of -1
    // leaves the combo box with no current item.
    setCurrentIndex(at);
}

}  // namespace morvex::fw::qt
