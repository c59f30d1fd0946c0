#pragma once

#include <QDialog>
#include <QLabel>
#include <QWidget>
#include <memory>

#include "ui/link_opener.h"

class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QToolButton;

namespace tembrel {

class Application;

// A panel filled with its background colour inside a lowered bevel two pixels wide: shadow
// colour along the top and left, highlight colour along the bottom and right.
class BevelPanel : public QWidget {
  public:
    explicit BevelPanel(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A label that reports a click: the left button pressed over it and released over it. Screen
// readers know it as a link, whose one action does what the click does.
class ClickLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ClickLabel(QWidget* parent);

    // What a click does.
    void click() { emit clicked(); }

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool m_pressed = false;
};

// The About window: title, logo, author, two dates and three links on a black panel. It is
// created hidden once and shown modally as often as asked; it holds no data.
class AboutWindow : public QDialog {
    Q_OBJECT

  public:
    // application: whose error box the handlers report in. mainWindow: the window it is
    // centred over at its first showing. opener: where the links go; null means the desktop.
    AboutWindow(Application& application, QWidget* mainWindow, LinkOpener* opener = nullptr);
    ~AboutWindow() override;

    QToolButton* okButton() const { return m_okButton; }
    BevelPanel* panel() const { return m_panel; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* authorLabel() const { return m_authorLabel; }
    ClickLabel* mailLink() const { return m_mailLink; }
    // Black on the black panel: there, but not to be seen.
    QLabel* hiddenDateLabel() const { return m_hiddenDateLabel; }
    ClickLabel* firstPageLink() const { return m_firstPageLink; }
    ClickLabel* secondPageLink() const { return m_secondPageLink; }
    QLabel* logo() const { return m_logo; }
    QLabel* dateLabel() const { return m_dateLabel; }

    // What a click on "OK" and on each link does.
    void onOkClicked();
    void onMailClicked();
    void onFirstPageClicked();
    void onSecondPageClicked();

    // Shows the window modally and returns when it has been closed. The first showing centres
    // it over the main window; later ones leave it where it was.
    int showModal();

  protected:
    // Enter and Escape must do nothing here, while a dialog would take them as OK and Cancel.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void createControls();
    void wireHandlers();
    void placeOverMainWindow();

    Application& m_application;
    QWidget* m_mainWindow;
    std::unique_ptr<LinkOpener> m_ownOpener;
    LinkOpener* m_opener;
    bool m_shownBefore = false;

    QToolButton* m_okButton;
    BevelPanel* m_panel;
    QLabel* m_titleLabel;
    QLabel* m_authorLabel;
    ClickLabel* m_mailLink;
    QLabel* m_hiddenDateLabel;
    ClickLabel* m_firstPageLink;
    ClickLabel* m_secondPageLink;
    QLabel* m_logo;
    QLabel* m_dateLabel;
};

}  // namespace tembrel
