#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion/modes.h"
#include "ui/dialogs.h"
#include "ui/status_line.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tembrel {

class AboutWindow;
class Application;
class MainWindow;

// What "Convert" and "<Add Folder" need beyond the window's own controls. The program's wiring
// carries them out over the core; the window knows nothing of how.
class MainWindowActions {
  public:
    virtual ~MainWindowActions() = default;
    // Runs a batch over the window's controls, read anew at every step.
    virtual void convert(MainWindow& window) = 0;
    // The entries "<Add Folder" lists for the chosen folder in this mode.
    virtual std::vector<std::string> folderEntries(const QString& folder, ConversionMode mode) = 0;
};

// What tests may answer in place of the real dialogs; null: the real one.
struct MainWindowServices {
    FolderChooser* folderChooser = nullptr;
    FileOpenRunner* fileOpenRunner = nullptr;
};

// The main window. It holds the whole state of a job in its controls; every handler runs
// through the toolkit's guard. The controls are the window's own: others reach them through
// the accessors, which cannot replace them.
class MainWindow : public QWidget {
    Q_OBJECT

  public:
    // application: the loop and boxes its handlers use; it and actions must outlive the window.
    MainWindow(Application& application, MainWindowActions& actions,
               MainWindowServices services = {});
    ~MainWindow() override;

    // The window "About..." shows; until one is given, "About..." shows nothing.
    void setAboutWindow(AboutWindow& about) { m_aboutWindow = &about; }

    // The mode its buttons say at this moment: the first checked one in the modes' order.
    std::optional<ConversionMode> checkedMode() const;

    // The status line sizes itself to its text, and a screen reader is told of it.
    void setStatusText(const QString& text);

    QListWidget* inputList() const { return m_inputList; }
    QPushButton* addFileButton() const { return m_addFileButton; }
    QPushButton* addFolderButton() const { return m_addFolderButton; }
    QPushButton* removeButton() const { return m_removeButton; }
    QPushButton* browseButton() const { return m_browseButton; }
    QLineEdit* outputFolderEdit() const { return m_outputFolderEdit; }
    QPushButton* convertButton() const { return m_convertButton; }
    QPushButton* aboutButton() const { return m_aboutButton; }
    QPushButton* exitButton() const { return m_exitButton; }
    QComboBox* qualityList() const { return m_qualityList; }
    QComboBox* bitrateList() const { return m_bitrateList; }
    const OpenDialog* openDialog() const { return m_openDialog.get(); }
    QGroupBox* modeFrame() const { return m_modeFrame; }
    QRadioButton* mp3ToWavButton() const { return m_mp3ToWavButton; }
    QRadioButton* wavToMp3Button() const { return m_wavToMp3Button; }
    QRadioButton* mp3ToMp3Button() const { return m_mp3ToMp3Button; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QCheckBox* deleteSourcesBox() const { return m_deleteSourcesBox; }

  protected:
    // Closing asks the application to end; the window stays until the loop has stopped.
    void closeEvent(QCloseEvent* event) override;

  private:
    void createControls();
    void wireHandlers();
    void changeMode(ConversionMode mode);
    void updateModeTabStops();
    QRadioButton* modeButton(ConversionMode mode) const;

    void onAddFileClicked();
    void onRemoveClicked();
    void onAddFolderClicked();
    void onBrowseClicked();
    void onExitClicked();
    void onConvertClicked();
    void onMp3ToMp3Checked();
    void onWavToMp3Checked();
    void onMp3ToWavChecked();
    void onAboutClicked();

    Application& m_application;
    MainWindowActions& m_actions;
    std::unique_ptr<FolderChooser> m_ownFolderChooser;
    std::unique_ptr<FileOpenRunner> m_ownFileOpenRunner;
    FolderChooser* m_folderChooser;
    AboutWindow* m_aboutWindow = nullptr;

    QListWidget* m_inputList;
    QPushButton* m_addFileButton;
    QPushButton* m_addFolderButton;
    QPushButton* m_removeButton;
    QPushButton* m_browseButton;
    QLineEdit* m_outputFolderEdit;
    QPushButton* m_convertButton;
    QPushButton* m_aboutButton;
    QPushButton* m_exitButton;
    QComboBox* m_qualityList;
    QComboBox* m_bitrateList;
    std::unique_ptr<OpenDialog> m_openDialog;
    QGroupBox* m_modeFrame;
    QRadioButton* m_mp3ToWavButton;
    QRadioButton* m_wavToMp3Button;
    QRadioButton* m_mp3ToMp3Button;
    StatusLine* m_statusLabel;
    QCheckBox* m_deleteSourcesBox;
};

}  // namespace tembrel
