#pragma once

#include <QString>

namespace tembrel {

// Hands a link (mail address or web page) to the desktop. An interface, so that tests can
// record what the About window opens instead of starting a browser.
class LinkOpener {
  public:
    virtual ~LinkOpener() = default;
    virtual void open(const QString& target) = 0;
};

// Opens links with the program the desktop has registered for them. Whether that worked is
// not looked at: the desktop reports its own failures.
class DesktopLinkOpener : public LinkOpener {
  public:
    void open(const QString& target) override;
};

}  // namespace tembrel
