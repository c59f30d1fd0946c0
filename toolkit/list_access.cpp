#include "toolkit/list_access.h"

#include <QByteArray>
#include <QListWidget>
#include <QStringList>

namespace tembrel {

namespace {

// An entry whose bytes do not come back from the text that is shown keeps them beside it.
constexpr int kEntryRole = Qt::UserRole;

QByteArray entryBytes(const std::string& entry) {
    return QByteArray(entry.data(), static_cast<qsizetype>(entry.size()));
}

// Paths are UTF-8 inside the program on every system (Linux file names nearly always are):
// bytes that come back unchanged from the text they decode to need nothing more, any others
// are kept beside it.
bool comesBack(const QString& text, const QByteArray& bytes) {
    return text.toUtf8() == bytes;
}

QListWidgetItem* makeItem(const std::string& entry) {
    const QByteArray bytes = entryBytes(entry);
    const QString text = QString::fromUtf8(bytes);
    auto* item = new QListWidgetItem(text);
    if (!comesBack(text, bytes)) {
        item->setData(kEntryRole, bytes);
    }
    return item;
}

}  // namespace

int ListAccess::count() const {
    return m_list.count();
}

std::optional<std::string> ListAccess::entryAt(int index) const {
    if (index < 0 || index >= m_list.count()) {
        return std::nullopt;
    }
    const QListWidgetItem& item = *m_list.item(index);
    const QVariant kept = item.data(kEntryRole);
    const QByteArray bytes = kept.isValid() ? kept.toByteArray() : item.text().toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void ListAccess::append(const std::string& entry) {
    m_list.addItem(makeItem(entry));
}

void ListAccess::append(const QString& path) {
    append(path.toUtf8().toStdString());
}

void ListAccess::appendAll(const std::vector<std::string>& entries) {
    // The texts go in as one insertion, which the list lays out once; the bytes follow.
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(entries.size()));
    std::vector<int> kept;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QByteArray bytes = entryBytes(entries[i]);
        texts.append(QString::fromUtf8(bytes));
        if (!comesBack(texts.back(), bytes)) {
            kept.push_back(static_cast<int>(i));
        }
    }
    const int first = m_list.count();
    m_list.addItems(texts);
    for (const int i : kept) {
        m_list.item(first + i)->setData(kEntryRole,
                                        entryBytes(entries[static_cast<std::size_t>(i)]));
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
