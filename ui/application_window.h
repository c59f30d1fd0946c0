#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace tembrel {

// The program's one taskbar entry, labelled with the application title. On Windows it is the
// entry of an application window of no size that owns the program's windows, which are tool
// windows with no entry of their own; a click on it brings them to the front. Every other
// window of the program that would stand alone (a message box) is owned by it as well.
// Elsewhere the main window carries the entry itself, and this does nothing.
class ApplicationWindow {
  public:
    explicit ApplicationWindow(const QString& title);
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    // Makes a top-level window one of those it owns; the first is the one a click on the entry
    // activates (a modal window of the program is activated instead while it is shown).
    void own(QWidget& window);
    // Shows the entry.
    void show();

  private:
    class Native;
    std::unique_ptr<Native> m_native;
};

}  // namespace tembrel
