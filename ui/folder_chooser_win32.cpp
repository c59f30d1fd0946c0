#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <QWidget>

#include "ui/dialogs.h"

namespace tembrel {

namespace {

// Enables OK on every notification, so that any item of the tree can be confirmed.
int CALLBACK enableOkCallback(HWND dialog, UINT, LPARAM, LPARAM) {
    return static_cast<int>(SendMessageW(dialog, BFFM_ENABLEOK, 0, 1));
}

class ShellFolderChooser : public FolderChooser {
  public:
    std::optional<QString> chooseFolder(QWidget& owner) override {
        const HWND ownerHandle = reinterpret_cast<HWND>(owner.window()->winId());
        PIDLIST_ABSOLUTE root = nullptr;
        SHGetSpecialFolderLocation(ownerHandle, CSIDL_DRIVES, &root);

        // The Unicode calls: a folder whose name the ANSI code page cannot hold is chosen whole.
        wchar_t path[MAX_PATH] = {};
        BROWSEINFOW info = {};
        info.hwndOwner = ownerHandle;
        info.pidlRoot = root;
        info.pszDisplayName = path;
        info.lpszTitle = L"Choose Directory";
        info.ulFlags = 0;
        info.lpfn = enableOkCallback;
        info.lParam = 0;
        info.iImage = 0;
        PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);

        // A cancel gives no item, and an item outside the file system no path: both are no
        // folder, rather than whatever the shell left in the buffer.
        bool hasPath = false;
        if (chosen != nullptr) {
            path[0] = L'\0';
            hasPath = SHGetPathFromIDListW(chosen, path) != FALSE && path[0] != L'\0';
            CoTaskMemFree(chosen);
        }
        if (root != nullptr) {
            CoTaskMemFree(root);
        }
        if (!hasPath) {
            return std::nullopt;
        }
        return QString::fromWCharArray(path);
    }
};

}  // namespace

std::unique_ptr<FolderChooser> makeSystemFolderChooser() {
    return std::make_unique<ShellFolderChooser>();
}

}  // namespace tembrel
