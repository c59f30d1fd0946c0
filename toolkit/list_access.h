#pragma once

#include <QString>
#include <QStringList>

class QListWidget;

namespace tembrel {

// The list box operations the handlers use, with the list box's own rules: reading an entry
// the list does not hold throws ListIndexError, deleting one does nothing, and the selected
// index is -1 when no entry is selected.
class ListAccess {
  public:
    explicit ListAccess(QListWidget& list) : m_list(list) {}

    int count() const;
    QString entryAt(int index) const;  // throws ListIndexError
    void append(const QString& entry);
    void appendAll(const QStringList& entries);
    void deleteAt(int index);  // out of range: nothing happens
    void clear();
    int selectedIndex() const;
    // An index the list does not hold, -1 included, leaves no entry selected.
    void setSelectedIndex(int index);

  private:
    QListWidget& m_list;
};

}  // namespace tembrel
