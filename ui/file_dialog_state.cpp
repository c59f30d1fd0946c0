#include "ui/file_dialog_state.h"

#include <QSettings>

namespace tembrel {

void keepFileDialogStateInMemory() {
    // The device /dev/null is no folder, so nothing can be made under it, not even by root.
    // On Windows the native format is the registry, which no path redirects.
    static const bool redirected = [] {
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
            QSettings::setPath(QSettings::NativeFormat, scope, QStringLiteral("/dev/null"));
        }
        return true;
    }();
    static_cast<void>(redirected);
}

}  // namespace tembrel
