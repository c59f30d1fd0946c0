#include "toolkit/application.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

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

namespace {

// Counts a dispatch of the application's own for as long as it lasts.
class Pumping {
  public:
    explicit Pumping(int& depth) : m_depth(depth) { ++m_depth; }
    ~Pumping() { --m_depth; }
    Pumping(const Pumping&) = delete;
    Pumping& operator=(const Pumping&) = delete;

  private:
    int& m_depth;
};

}  // namespace

Application::Application(QObject* parent)
    : QObject(parent), m_title(applicationTitleFor(QCoreApplication::applicationFilePath())) {
    // The boxes' font on Windows is the system's dialog font, named by its alias. Where the
    // system's font list does not resolve the alias (under Wine), Qt takes whatever face comes
    // first, a serif one as often as not; the faces the alias stands for take its place.
    const QStringList dialogFaces = {QStringLiteral("Tahoma"),
                                     QStringLiteral("Microsoft Sans Serif"),
                                     QStringLiteral("DejaVu Sans")};
    for (const QString& alias :
         {QStringLiteral("MS Shell Dlg"), QStringLiteral("MS Shell Dlg 2")}) {
        QFont::insertSubstitutions(alias, dialogFaces);
    }
}

int Application::run() {
    // Windows' dispatcher (and Qt's own one without GLib) runs a posted call's or a timer's
    // handler inside a dispatch that, once the handler has returned, waits for more messages.
    // The wake-up that terminate() posted is taken by any dispatch nested in the handler (a
    // pause), so that wait could last until the next message from outside. Whenever the
    // outermost dispatch is about to sleep with an end asked for, it is woken once more; a
    // pump of ours or a modal loop sleeps as usual.
    QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
    QMetaObject::Connection wakeAgain;
    if (dispatcher != nullptr) {
        wakeAgain =
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this, dispatcher] {
                if (m_terminated && m_pumping == 0 && QThread::currentThread()->loopLevel() == 0) {
                    dispatcher->wakeUp();
                }
            });
    }
    while (!m_terminated) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Deferred deletions are only carried out by a loop of Qt's own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    disconnect(wakeAgain);
    return 0;
}

void Application::processMessages() {
    const Pumping pumping(m_pumping);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Application::waitForEvent(std::uint32_t timeoutMs) {
    if (timeoutMs == 0) {
        processMessages();
        return;
    }
    const Pumping pumping(m_pumping);
    // The timer only wakes the dispatcher; its expiry needs no handling of its own.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.setTimerType(Qt::PreciseTimer);
    wakeUp.start(static_cast<int>(timeoutMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

namespace {

// Holds back what could run a handler: input and close requests that reach objects as posted
// events (those from the window system stay in its queue through the dispatch flags alone),
// and timer events. Only the dispatchers of Linux honour the flag that leaves timers out; the
// one of Windows delivers them as posted events (a zero timer, a precise one) or from its
// message window. A timer's events are held once each, as a timer that fell due several times
// fires once; held at the dispatcher, a zero timer is not posted again and again meanwhile.
class HandlerHold : public QObject {
  public:
    HandlerHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~HandlerHold() override {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [receiver, event] : m_held) {
            if (receiver != nullptr) {
                QCoreApplication::postEvent(receiver, event.release());
            }
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool timer =
            event->type() == QEvent::Timer || event->type() == QEvent::ZeroTimerEvent;
        if (!timer && !event->isInputEvent() && event->type() != QEvent::Close) {
            return false;
        }
        if (timer && isHeld(watched, *static_cast<QTimerEvent*>(event))) {
            return true;
        }
        m_held.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

  private:
    bool isHeld(const QObject* receiver, const QTimerEvent& timer) const {
        for (const auto& [heldReceiver, held] : m_held) {
            if (heldReceiver == receiver && held->type() == timer.type() &&
                static_cast<const QTimerEvent&>(*held).timerId() == timer.timerId()) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_held;
};

}  // namespace

void Application::runWhileRepainting(const std::function<void()>& work) {
    QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) {
        work();
        return;
    }
    std::atomic<bool> done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        dispatcher->wakeUp();
    });
    {
        const Pumping pumping(m_pumping);
        HandlerHold hold;
        constexpr QEventLoop::ProcessEventsFlags kRepaintOnly =
            QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
            QEventLoop::X11ExcludeTimers | QEventLoop::WaitForMoreEvents;
        while (!done) {
            QCoreApplication::processEvents(kRepaintOnly);
        }
    }
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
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
