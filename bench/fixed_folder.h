#pragma once

#include <QString>
#include <optional>
#include <utility>

#include "ui/dialogs.h"

namespace tembrel::bench {

// A folder chooser that always answers with the same folder.
class FixedFolder : public FolderChooser {
  public:
    explicit FixedFolder(QString folder) : m_folder(std::move(folder)) {}
    std::optional<QString> chooseFolder(QWidget&) override { return m_folder; }

  private:
    QString m_folder;
};

}  // namespace tembrel::bench
