#pragma once

#include <QWidget>
#include <memory>

#include "conversion/modes.h"
#include "ui/dialogs.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TForm2;

namespace tembrel {

class Application;
class BatchPlatform;
class DirectorySearch;

// What tests may answer in place of the real dialogs, platform and directory search; null:
// the real one.
struct Form1Services {
    FolderChooser* folderChooser = nullptr;
    FileOpenRunner* fileOpenRunner = nullptr;
    BatchPlatform* batchPlatform = nullptr;
    DirectorySearch* directorySearch = nullptr;
};

// The main window. It holds the whole state of a job in its controls; every handler runs
// through the toolkit's guard.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    // application: the loop and boxes its handlers use; it must outlive the window.
    explicit TForm1(Application& application, Form1Services services = {});
    ~TForm1() override;

    // The window "About..." shows; until one is given, "About..." shows nothing.
    void setAboutWindow(TForm2& about) { m_aboutWindow = &about; }

    // The mode its buttons say at this moment: the first checked one in the modes' order.
    ConversionMode checkedMode() const;

    QObject* XPManifest1;
    QListWidget* ListBox1;
    QPushButton* SpeedButton1;
    QPushButton* SpeedButton2;
    QPushButton* SpeedButton3;
    QPushButton* SpeedButton4;
    QLineEdit* Edit1;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* SpeedButton5;
    QPushButton* SpeedButton6;
    QPushButton* SpeedButton7;
    QComboBox* ComboBox1;
    QLabel* Label3;
    QComboBox* ComboBox2;
    QLabel* Label4;
    std::unique_ptr<OpenDialog> OpenDialog1;
    QGroupBox* GroupBox1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QLabel* Label5;
    QCheckBox* CheckBox1;

    void SpeedButton1Click(QObject* sender);
    void SpeedButton3Click(QObject* sender);
    void SpeedButton2Click(QObject* sender);
    void SpeedButton4Click(QObject* sender);
    void SpeedButton7Click(QObject* sender);
    void SpeedButton5Click(QObject* sender);
    void RadioButton3Click(QObject* sender);
    void RadioButton2Click(QObject* sender);
    void RadioButton1Click(QObject* sender);
    void SpeedButton6Click(QObject* sender);

    // The status line sizes itself to its text.
    void setStatusText(const QString& text);

  protected:
    // Closing asks the application to end; the window stays until the loop has stopped.
    void closeEvent(QCloseEvent* event) override;

  private:
    void createControls();
    void wireHandlers();
    void changeMode(ConversionMode mode);
    void updateModeTabStops();
    QRadioButton* modeButton(ConversionMode mode) const;

    Application& m_application;
    std::unique_ptr<FolderChooser> m_ownFolderChooser;
    std::unique_ptr<FileOpenRunner> m_ownFileOpenRunner;
    std::unique_ptr<BatchPlatform> m_ownBatchPlatform;
    std::unique_ptr<DirectorySearch> m_ownDirectorySearch;
    FolderChooser* m_folderChooser;
    BatchPlatform* m_batchPlatform;
    DirectorySearch* m_directorySearch;
    TForm2* m_aboutWindow = nullptr;
};

// The program's one main window, made by main(); the window's own code never reaches it.
extern TForm1* Form1;

}  // namespace tembrel
