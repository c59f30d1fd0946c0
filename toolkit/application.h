#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace tembrel {

// The title rule: the executable's file name without its folder, cut at its first dot, every
// character after the first in lower case ("/opt/AUDIOTOOL.V2.EXE" gives "Audiotool").
QString applicationTitleFor(const QString& executablePath);

// The application object over Qt's: its own event loop that ends only between two
// dispatches, so a handler that pumps events (the pauses of a batch run) always finishes
// before the program ends.
//
// The program makes one in main() and hands it to whatever shows a box or pumps events; a test
// makes its own, so that an end requested in one test stays out of the next.
class Application : public QObject {
    Q_OBJECT

  public:
    // Needs a QApplication; the title comes from the running executable.
    explicit Application(QObject* parent = nullptr);

    QString title() const { return m_title; }

    // Dispatches events until an end has been asked for; the check is made only after the
    // outermost dispatch has returned, which once the handler that asked has returned waits
    // for no further event, however much that handler dispatched itself. Returns the exit
    // code, always 0.
    int run();

    // Dispatches what is pending without waiting. An end request made meanwhile is only noted.
    void processMessages();

    // Blocks until an event is pending or timeoutMs has passed, whichever comes first. What
    // arrives may be dispatched here already.
    void waitForEvent(std::uint32_t timeoutMs);

    // Runs work on a thread of its own and returns once it has returned, passing on what it
    // threw. Meanwhile this thread only keeps the windows drawn (expose, paint, layout and
    // update requests): no timer fires, and input and close requests are held, in their
    // order, for the first dispatch after the work. Calls queued for the next dispatch are
    // delivered, as Qt cannot hold them back; no handler of the program is reached that way.
    void runWhileRepainting(const std::function<void()>& work);

    // Notes that the program is to end; open message boxes close themselves.
    void terminate();
    bool terminated() const { return m_terminated; }

  signals:
    void endRequested();

  private:
    QString m_title;
    bool m_terminated = false;
    // The dispatches of processMessages, waitForEvent and runWhileRepainting under way.
    int m_pumping = 0;
};

}  // namespace tembrel
