#pragma once

#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace tembrel {

// The folder chooser that "Browse" and "<Add Folder" share. Its result is the chosen
// folder's full path, with no trailing separator except for a root; nullopt when the user
// cancelled or chose something that has no file-system path.
class FolderChooser {
  public:
    virtual ~FolderChooser() = default;
    virtual std::optional<QString> chooseFolder(QWidget& owner) = 0;
};

// The platform's own chooser (one implementation per platform, picked by the build).
std::unique_ptr<FolderChooser> makeSystemFolderChooser();

// Shows a file-open dialog that accepts only an existing file and can be resized: the full
// path of the one file chosen, nullopt on cancel. It opens at lastFile when there is one.
class FileOpenRunner {
  public:
    virtual ~FileOpenRunner() = default;
    virtual std::optional<QString> chooseFile(QWidget& owner, const QString& lastFile) = 0;
};

std::unique_ptr<FileOpenRunner> makeSystemFileOpenRunner();

// The main window's file-open dialog component: no filter, title, initial folder or default
// extension of its own; it keeps the last chosen file and opens there the next time.
class OpenDialog {
  public:
    explicit OpenDialog(FileOpenRunner& runner) : m_runner(runner) {}

    // True when the user confirmed a file; fileName() then holds its full path.
    bool execute(QWidget& owner) {
        const std::optional<QString> chosen = m_runner.chooseFile(owner, m_fileName);
        if (!chosen) {
            return false;
        }
        m_fileName = *chosen;
        return true;
    }
    QString fileName() const { return m_fileName; }

  private:
    FileOpenRunner& m_runner;
    QString m_fileName;
};

}  // namespace tembrel
