#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

class QListWidget;

namespace tembrel {

// The list box operations the handlers use, with the list box's own rules: reading an entry
// the list does not hold gives nothing (its caller raises its own error), deleting one does
// nothing, and the selected index is -1 when no entry is selected.
//
// An entry is the file system's bytes of a path, kept as they are: a name that is no valid
// UTF-8 still names its file. The row shows the bytes decoded as UTF-8.
class ListAccess {
  public:
    explicit ListAccess(QListWidget& list) : m_list(list) {}

    int count() const;
    std::optional<std::string> entryAt(int index) const;  // nullopt: no such entry
    void append(const std::string& entry);
    // A path as Qt spells it (from a dialog), kept as its UTF-8 bytes.
    void append(const QString& path);
    void appendAll(const std::vector<std::string>& entries);
    void deleteAt(int index);  // out of range: nothing happens
    void clear();
    int selectedIndex() const;
    // An index the list does not hold, -1 included, leaves no entry selected.
    void setSelectedIndex(int index);

  private:
    QListWidget& m_list;
};

}  // namespace tembrel
