#include "toolkit/application.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace tembrel {

QString applicationTitleFor(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.size() > 1) {
        name = name.left(1) + name.mid(1).toLower();
    }
    return name;
}

Application::Application(QObject* parent)
    : QObject(parent), m_title(applicationTitleFor(QCoreApplication::applicationFilePath())) {}

int Application::run() {
    while (!m_terminated) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Deferred deletions are only carried out by a loop of Qt's own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}

void Application::processMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Application::waitForEvent(std::uint32_t timeoutMs) {
    if (timeoutMs == 0) {
        processMessages();
        return;
    }
    // The timer only wakes the dispatcher; its expiry needs no handling of its own.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.setTimerType(Qt::PreciseTimer);
    wakeUp.start(static_cast<int>(timeoutMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void Application::terminate() {
    if (m_terminated) {
        return;
    }
    m_terminated = true;
    emit endRequested();
    // The outermost loop may be asleep waiting for events; it must look at the flag again.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        dispatcher->wakeUp();
    }
}

}  // namespace tembrel
