#include "toolkit/list_access.h"

#include <QByteArray>
#include <QFile>
#include <QListWidget>
#include <QStringList>

#include "toolkit/list_error.h"

namespace tembrel {

namespace {

// The entry's bytes live beside the text that is shown.
constexpr int kEntryRole = Qt::UserRole;

QByteArray entryBytes(const std::string& entry) {
    return QByteArray(entry.data(), static_cast<qsizetype>(entry.size()));
}

QListWidgetItem* makeItem(const std::string& entry) {
    const QByteArray bytes = entryBytes(entry);
    auto* item = new QListWidgetItem(QFile::decodeName(bytes));
    item->setData(kEntryRole, bytes);
    return item;
}

}  // namespace

int ListAccess::count() const {
    return m_list.count();
}

std::string ListAccess::entryAt(int index) const {
    if (index < 0 || index >= m_list.count()) {
        throw ListIndexError(index);
    }
    const QByteArray bytes = m_list.item(index)->data(kEntryRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void ListAccess::append(const std::string& entry) {
    m_list.addItem(makeItem(entry));
}

void ListAccess::append(const QString& path) {
    append(QFile::encodeName(path).toStdString());
}

void ListAccess::appendAll(const std::vector<std::string>& entries) {
    // The texts go in as one insertion, which the list lays out once; the bytes follow.
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(entries.size()));
    for (const std::string& entry : entries) {
        texts.append(QFile::decodeName(entryBytes(entry)));
    }
    const int first = m_list.count();
    m_list.addItems(texts);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        m_list.item(first + static_cast<int>(i))->setData(kEntryRole, entryBytes(entries[i]));
    }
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
