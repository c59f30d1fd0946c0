/*
 * Parses the target with QUrl's tolerant mode and hands it to QDesktopServices.
 */
#include "ui/link_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace tembrel {

void DesktopLinkOpener::open(const QString& target) {
    QDesktopServices::openUrl(QUrl(target));
}

}  // namespace tembrel
