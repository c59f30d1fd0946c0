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

// Paths are UTF-8 inside the program on every system (Linux file names nearly always are);
// valid UTF-8 comes back unchanged from the text it decodes to, anything else only from the
// bytes kept beside it.
bool isUtf8(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

QListWidgetItem* makeItem(const std::string& entry) {
    const QByteArray bytes = entryBytes(entry);
    auto* item = new QListWidgetItem(QString::fromUtf8(bytes));
    if (!isUtf8(entry)) {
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
        texts.append(QString::fromUtf8(entryBytes(entries[i])));
        if (!isUtf8(entries[i])) {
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
