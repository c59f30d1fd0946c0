#include "resources/pictures.h"

#include <QString>

namespace tembrel {

QIcon applicationIcon() {
    return QIcon(QStringLiteral(":/tembrel/icon.png"));
}

QPixmap aboutLogo() {
    return QPixmap(QStringLiteral(":/tembrel/logo.bmp"));
}

}  // namespace tembrel
