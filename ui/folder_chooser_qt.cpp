#include <QFileDialog>

#include "ui/dialogs.h"
#include "ui/file_dialog_state.h"

namespace tembrel {

namespace {

class QtFolderChooser : public FolderChooser {
  public:
    std::optional<QString> chooseFolder(QWidget& owner) override {
        keepFileDialogStateInMemory();
        QFileDialog dialog(&owner, QStringLiteral("Choose Directory"), QStringLiteral("/"));
        dialog.setObjectName(QStringLiteral("FolderChooser"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        const int result = dialog.exec();
        // The window system may leave no window active when the dialog is accepted, so that
        // the keyboard and a screen reader stay nowhere until a click: the owner asks for it.
        owner.activateWindow();
        if (result != QDialog::Accepted) {
            return std::nullopt;
        }
        const QStringList folders = dialog.selectedFiles();
        if (folders.isEmpty() || folders.first().isEmpty()) {
            return std::nullopt;
        }
        QString folder = folders.first();
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
            folder.chop(1);
        }
        return folder;
    }
};

}  // namespace

std::unique_ptr<FolderChooser> makeSystemFolderChooser() {
    return std::make_unique<QtFolderChooser>();
}

}  // namespace tembrel
