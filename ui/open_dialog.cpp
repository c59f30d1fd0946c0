/*
 * Asks the user for one existing file through Qt's file dialog, built afresh for each call, and
 * returns its path in the system's spelling, or nothing on a cancel.
 */
#include <QDir>
#include <QFileDialog>

#include "ui/dialogs.h"
#include "ui/file_dialog_state.h"

namespace tembrel {

namespace {

class QtFileOpenRunner : public FileOpenRunner {
  public:
    std::optional<QString> chooseFile(QWidget& owner, const QString& lastFile) override {
        keepFileDialogStateInMemory();
        QFileDialog dialog(&owner);
        dialog.setObjectName(QStringLiteral("OpenDialog1"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setSizeGripEnabled(true);
        // Without a last file nothing is preselected, and the dialog opens where Qt would open it
        // anyway.
        if (!lastFile.isEmpty()) {
            dialog.selectFile(lastFile);
        }
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        const QStringList files = dialog.selectedFiles();
        // An accepted dialog that names no file counts as a cancel, since first() below needs a
        // non-empty list.
        if (files.isEmpty()) {
            return std::nullopt;
        }
        // Qt spells paths with '/' on every system; the run splits and joins them with the
        // system's own separator.
        return QDir::toNativeSeparators(files.first());
    }
};

}  // namespace

std::unique_ptr<FileOpenRunner> makeSystemFileOpenRunner() {
    return std::make_unique<QtFileOpenRunner>();
}

}  // namespace tembrel
