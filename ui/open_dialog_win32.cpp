#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <QWidget>
#include <vector>

#include "ui/dialogs.h"

namespace tembrel {

namespace {

// The system's file-open dialog (the common dialog, GetOpenFileNameW): the Unicode call, so that
// a name the ANSI code page cannot hold is chosen whole.
class CommonFileOpenRunner : public FileOpenRunner {
  public:
    std::optional<QString> chooseFile(QWidget& owner, const QString& lastFile) override {
        // Room for the longest path the system takes; the last file's full path opens the
        // dialog in its folder with its name filled in.
        std::vector<wchar_t> path(32768, L'\0');
        const int length =
            lastFile.left(static_cast<qsizetype>(path.size()) - 1).toWCharArray(path.data());
        path[static_cast<std::size_t>(length)] = L'\0';

        OPENFILENAMEW info = {};
        info.lStructSize = sizeof info;
        info.hwndOwner = reinterpret_cast<HWND>(owner.window()->winId());
        // No filter, title, initial folder or default extension of its own.
        info.lpstrFile = path.data();
        info.nMaxFile = static_cast<DWORD>(path.size());
        // An existing file only, in a dialog that can be resized; no read-only check box; the
        // process's current folder stays where it was, as the other systems' dialog leaves it.
        info.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST |
                     OFN_PATHMUSTEXIST | OFN_ENABLESIZING;
        // A cancel and a failure of the dialog itself both choose nothing.
        if (!GetOpenFileNameW(&info) || path[0] == L'\0') {
            return std::nullopt;
        }
        return QString::fromWCharArray(path.data());
    }
};

}  // namespace

std::unique_ptr<FileOpenRunner> makeSystemFileOpenRunner() {
    return std::make_unique<CommonFileOpenRunner>();
}

}  // namespace tembrel
