#include "toolkit/list_access.h"

#include <QListWidget>

#include "toolkit/list_error.h"

namespace tembrel {

int ListAccess::count() const {
    return m_list.count();
}

QString ListAccess::entryAt(int index) const {
    if (index < 0 || index >= m_list.count()) {
        throw ListIndexError(index);
    }
    return m_list.item(index)->text();
}

void ListAccess::append(const QString& entry) {
    m_list.addItem(entry);
}

void ListAccess::appendAll(const QStringList& entries) {
    m_list.addItems(entries);
}

void ListAccess::deleteAt(int index) {
    if (index < 0 || index >= m_list.count()) {
        return;
    }
    delete m_list.takeItem(index);
}

void ListAccess::clear() {
    m_list.clear();
}

int ListAccess::selectedIndex() const {
    // The current row alone is no selection: Qt sets it when the list takes the focus.
    const QList<QListWidgetItem*> selected = m_list.selectedItems();
    return selected.isEmpty() ? -1 : m_list.row(selected.first());
}

void ListAccess::setSelectedIndex(int index) {
    if (index < 0 || index >= m_list.count()) {
        m_list.clearSelection();
        m_list.setCurrentRow(-1);
        return;
    }
    m_list.setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

}  // namespace tembrel
