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

// A label that reports a click: the left button pressed over it and released over it.
class ClickLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ClickLabel(QWidget* parent);

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool m_pressed = false;
};

}  // namespace tembrel

// The About window: title, logo, author, two dates and three links on a black panel. It is
// created hidden once and shown modally as often as asked; it holds no data.
class TForm2 : public QDialog {
    Q_OBJECT

  public:
    // application: whose error box the handlers report in. mainWindow: the window it is
    // centred over at its first showing. opener: where the links go; null means the desktop.
    TForm2(tembrel::Application& application, QWidget* mainWindow, LinkOpener* opener = nullptr);
    ~TForm2() override;

    QToolButton* SpeedButton1;
    tembrel::BevelPanel* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    tembrel::ClickLabel* Label3;
    QLabel* Label4;
    tembrel::ClickLabel* Label5;
    tembrel::ClickLabel* Label6;
    QLabel* Image1;
    QLabel* Label7;

    void SpeedButton1Click(QObject* sender);
    void Label3Click(QObject* sender);
    void Label5Click(QObject* sender);
    void Label6Click(QObject* sender);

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

    tembrel::Application& m_application;
    QWidget* m_mainWindow;
    std::unique_ptr<LinkOpener> m_ownOpener;
    LinkOpener* m_opener;
    bool m_shownBefore = false;
};

extern TForm2* Form2;
