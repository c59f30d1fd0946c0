/*
 * Builds the logo pixmap, which is null if the resource can't be loaded.
 */
#include "resources/pictures.h"

#include <QString>

namespace tembrel {

QPixmap aboutLogo() {
    return QPixmap(QStringLiteral(":/tembrel/logo.bmp"));
}

}  // namespace tembrel
