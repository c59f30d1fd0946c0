#include "ui/main_window.h"

#include <qdrawutil.h>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <array>
#include <limits>

#include "conversion/settings.h"
#include "toolkit/application.h"
#include "toolkit/guard.h"
#include "toolkit/list_access.h"
#include "ui/about_window.h"

namespace tembrel {

namespace {

const QColor kWindowColour(167, 221, 233);
const QColor kFieldColour(126, 163, 245);
const QColor kStatusColour(255, 0, 0);
const QColor kGreyedText(109, 109, 109);
constexpr int kRowHeight = 13;

// The window's positions and sizes are made for Verdana at 11 pixels; where it is missing (as
// on a bare Linux system) a sans-serif face of the same pixel size stands in.
QFont windowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

// List rows 13 pixels high, the row height the list and its 89-pixel height were made for.
class RowHeightDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kRowHeight);
        return size;
    }
};

void paintBackground(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window}) {
        palette.setColor(QPalette::All, role, colour);
    }
    widget.setPalette(palette);
}

QPushButton* pushButton(QWidget* parent, const char* name, const QString& text,
                        const QRect& geometry) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    // Graphic buttons: no focus, no shortcut, no default.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    return button;
}

template <typename Label>
Label* label(Label* label, const char* name, const QString& text, QPoint position) {
    label->setText(text);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setContentsMargins(0, 0, 0, 0);
    label->move(position);
    label->adjustSize();
    return label;
}

// A choice-only list drawn as a flat field of its background colour, like the list box and
// the edit field, with the arrow button beside it; the style would draw it as a shaded button.
class FieldComboBox : public QComboBox {
  public:
    using QComboBox::QComboBox;

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.editable = true;
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        option.editable = false;
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

// The input list. Empty, it has no row to carry the focus cue, so while it has the focus it
// draws a dotted rectangle where its first row would be, as a list box does.
class InputList : public QListWidget {
  public:
    using QListWidget::QListWidget;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QListWidget::paintEvent(event);
        if (count() == 0 && hasFocus()) {
            QPainter painter(viewport());
            painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
            painter.drawRect(0, 0, viewport()->width() - 1, kRowHeight - 1);
        }
    }
    void focusInEvent(QFocusEvent* event) override {
        QListWidget::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QListWidget::focusOutEvent(event);
        viewport()->update();
    }
};

// A group box without a caption: an etched line round its whole rectangle and no fill of its
// own, so the window's colour shows inside (the style leaves room for a caption at the top
// and shades the inside).
class FrameGroupBox : public QGroupBox {
  public:
    using QGroupBox::QGroupBox;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        qDrawShadeRect(&painter, rect(), palette(), true, 1, 0);
    }
};

// Qt's own style draws the setting lists on every system: the Windows style paints a
// choice-only list's field from its theme, white whatever the palette says. How the list opens
// stays the system style's.
class FieldStyle : public QProxyStyle {
  public:
    FieldStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ComboBox_Popup) {
            return QApplication::style()->styleHint(hint, option, widget, returnData);
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QComboBox* settingList(QWidget* parent, const char* name, const QRect& geometry, int rows) {
    auto* list = new FieldComboBox(parent);
    list->setObjectName(QLatin1String(name));
    auto* const fieldStyle = new FieldStyle;
    fieldStyle->setParent(list);
    list->setStyle(fieldStyle);
    list->setGeometry(geometry);
    list->setEditable(false);
    list->setMaxVisibleItems(rows);
    list->setItemDelegate(new RowHeightDelegate(list));
    paintBackground(*list, kFieldColour);
    // Disabled, the text is greyed as the system greys text, which stays legible on the field.
    QPalette palette = list->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, kGreyedText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, kGreyedText);
    list->setPalette(palette);
    return list;
}

QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QRadioButton* makeModeButton(QGroupBox* parent, const ModeInfo& info, const char* name,
                             const QRect& geometry) {
    auto* button = new QRadioButton(latin1(info.caption), parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

// Each mode's button, in the modes' order: its object name and where it sits in the frame.
constexpr std::array<const char*, kModes.size()> kModeButtonNames{"RadioButton1", "RadioButton2",
                                                                  "RadioButton3"};
constexpr std::array<QRect, kModes.size()> kModeButtonGeometry{
    {QRect(8, 9, 105, 17), QRect(130, 9, 113, 17), QRect(256, 9, 105, 17)}};

// The main window as screen readers meet it: a frame, inside which a reader looks for the
// window's status bar. Qt would give a plain top-level widget no role of a window.
QAccessibleInterface* mainWindowAccessible(const QString& key, QObject* object);

}  // namespace

MainWindow::MainWindow(Application& application, MainWindowActions& actions,
                       MainWindowServices services)
    : QWidget(nullptr), m_application(application), m_actions(actions) {
    if (services.folderChooser == nullptr) {
        m_ownFolderChooser = makeSystemFolderChooser();
        services.folderChooser = m_ownFolderChooser.get();
    }
    if (services.fileOpenRunner == nullptr) {
        m_ownFileOpenRunner = makeSystemFileOpenRunner();
        services.fileOpenRunner = m_ownFileOpenRunner.get();
    }
    m_folderChooser = services.folderChooser;
    m_openDialog = std::make_unique<OpenDialog>(*services.fileOpenRunner);

    static const bool accessibleAsFrame = [] {
        QAccessible::installFactory(&mainWindowAccessible);
        return true;
    }();
    static_cast<void>(accessibleAsFrame);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tembrel v1.3 Reloaded"));
    // Close box only, fixed size. A plain window rather than a tool window: a Linux desktop
    // gives no taskbar entry to a tool window, and this one must carry the program's only one.
    // Windows sizes a window by its border unless it has the thin one of a fixed-size dialog.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(388, 386);
    setFont(windowFont());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::All, QPalette::Window, kWindowColour);
    palette.setColor(QPalette::All, QPalette::Button, kWindowColour);
    setPalette(palette);

    createControls();
    wireHandlers();
    m_inputList->setFocus();
}

MainWindow::~MainWindow() = default;

namespace {

QAccessibleInterface* mainWindowAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String(MainWindow::staticMetaObject.className())) {
        return new QAccessibleWidget(static_cast<MainWindow*>(object), QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

void MainWindow::createControls() {
    m_addFileButton =
        pushButton(this, "SpeedButton1", QStringLiteral("<Add File"), QRect(288, 72, 89, 25));
    m_addFolderButton =
        pushButton(this, "SpeedButton2", QStringLiteral("<Add Folder"), QRect(288, 104, 89, 25));
    m_removeButton =
        pushButton(this, "SpeedButton3", QStringLiteral("Remove>"), QRect(288, 136, 89, 25));
    m_browseButton =
        pushButton(this, "SpeedButton4", QStringLiteral("Browse"), QRect(288, 208, 89, 25));
    label(new QLabel(this), "Label1", QStringLiteral("Input Files:"), QPoint(8, 56));
    label(new QLabel(this), "Label2", QStringLiteral("Output Folder:"), QPoint(8, 192));
    m_convertButton =
        pushButton(this, "SpeedButton5", QStringLiteral("Convert"), QRect(8, 336, 225, 25));
    m_aboutButton =
        pushButton(this, "SpeedButton6", QStringLiteral("About..."), QRect(240, 336, 65, 25));
    m_exitButton =
        pushButton(this, "SpeedButton7", QStringLiteral("Exit"), QRect(312, 336, 65, 25));
    label(new QLabel(this), "Label3", QStringLiteral("Mp3 Qality:"), QPoint(8, 240));
    label(new QLabel(this), "Label4", QStringLiteral("Mp3 Bitrate:"), QPoint(8, 288));
    m_statusLabel =
        label(new StatusLine(this), "Label5", QStringLiteral("Waiting..."), QPoint(8, 368));
    QPalette statusPalette = m_statusLabel->palette();
    statusPalette.setColor(QPalette::All, QPalette::WindowText, kStatusColour);
    m_statusLabel->setPalette(statusPalette);

    m_inputList = new InputList(this);
    m_inputList->setObjectName(QStringLiteral("ListBox1"));
    m_inputList->setGeometry(8, 72, 273, 89);
    m_inputList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_inputList->setSortingEnabled(false);
    m_inputList->setUniformItemSizes(true);
    m_inputList->setItemDelegate(new RowHeightDelegate(m_inputList));
    m_inputList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_inputList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long entry is cut at the list's edge, not shortened with an ellipsis.
    m_inputList->setTextElideMode(Qt::ElideNone);
    paintBackground(*m_inputList, kFieldColour);
    // Screen readers name each field by its caption; what is drawn stays the caption's.
    m_inputList->setAccessibleName(QStringLiteral("Input Files"));

    m_outputFolderEdit = new QLineEdit(this);
    m_outputFolderEdit->setObjectName(QStringLiteral("Edit1"));
    m_outputFolderEdit->setGeometry(8, 208, 273, 21);
    m_outputFolderEdit->setMaxLength(std::numeric_limits<int>::max());
    paintBackground(*m_outputFolderEdit, kFieldColour);
    m_outputFolderEdit->setAccessibleName(QStringLiteral("Output Folder"));

    m_qualityList = settingList(this, "ComboBox1", QRect(8, 256, 369, 21), 4);
    for (const SettingEntry& entry : kQualityEntries) {
        m_qualityList->addItem(latin1(entry.text));
    }
    m_bitrateList = settingList(this, "ComboBox2", QRect(8, 304, 369, 21), 14);
    for (const SettingEntry& entry : kBitrateEntries) {
        m_bitrateList->addItem(latin1(entry.text));
    }
    for (QComboBox* list : {m_qualityList, m_bitrateList}) {
        list->setCurrentIndex(-1);
    }
    m_qualityList->setAccessibleName(QStringLiteral("Mp3 Quality"));
    m_bitrateList->setAccessibleName(QStringLiteral("Mp3 Bitrate"));

    m_modeFrame = new FrameGroupBox(this);
    m_modeFrame->setObjectName(QStringLiteral("GroupBox1"));
    m_modeFrame->setGeometry(8, 8, 369, 33);
    QRadioButton** const buttons[] = {&m_mp3ToWavButton, &m_wavToMp3Button, &m_mp3ToMp3Button};
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        *buttons[i] =
            makeModeButton(m_modeFrame, kModes[i], kModeButtonNames[i], kModeButtonGeometry[i]);
    }
    constexpr ConversionMode kStartMode = ConversionMode::Mp3ToWav;
    modeButton(kStartMode)->setChecked(true);
    m_qualityList->setEnabled(modeInfo(kStartMode).settingListsEnabled);
    m_bitrateList->setEnabled(modeInfo(kStartMode).settingListsEnabled);

    m_deleteSourcesBox =
        new QCheckBox(QStringLiteral("Delete source files after converting"), this);
    m_deleteSourcesBox->setObjectName(QStringLiteral("CheckBox1"));
    m_deleteSourcesBox->setGeometry(8, 168, 273, 17);

    // Creation order decides what lies on top. Tab order: list, output folder, the two setting
    // lists, the mode buttons, the check box.
    setTabOrder(m_inputList, m_outputFolderEdit);
    setTabOrder(m_outputFolderEdit, m_qualityList);
    setTabOrder(m_qualityList, m_bitrateList);
    setTabOrder(m_bitrateList, m_mp3ToWavButton);
    setTabOrder(m_mp3ToWavButton, m_wavToMp3Button);
    setTabOrder(m_wavToMp3Button, m_mp3ToMp3Button);
    setTabOrder(m_mp3ToMp3Button, m_deleteSourcesBox);
    updateModeTabStops();
}

void MainWindow::wireHandlers() {
    const auto onClick = [this](QPushButton* button, void (MainWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                guarded(m_application, [this, handler] { (this->*handler)(); }));
    };
    onClick(m_addFileButton, &MainWindow::onAddFileClicked);
    onClick(m_addFolderButton, &MainWindow::onAddFolderClicked);
    onClick(m_removeButton, &MainWindow::onRemoveClicked);
    onClick(m_browseButton, &MainWindow::onBrowseClicked);
    onClick(m_convertButton, &MainWindow::onConvertClicked);
    onClick(m_aboutButton, &MainWindow::onAboutClicked);
    onClick(m_exitButton, &MainWindow::onExitClicked);

    // A mode handler runs only when its button goes from unchecked to checked.
    const auto onChecked = [this](QRadioButton* button, void (MainWindow::*handler)()) {
        connect(button, &QRadioButton::toggled, this, [this, handler](bool checked) {
            updateModeTabStops();
            if (checked) {
                runGuarded(m_application, [this, handler] { (this->*handler)(); });
            }
        });
    };
    onChecked(m_mp3ToWavButton, &MainWindow::onMp3ToWavChecked);
    onChecked(m_wavToMp3Button, &MainWindow::onWavToMp3Checked);
    onChecked(m_mp3ToMp3Button, &MainWindow::onMp3ToMp3Checked);
}

void MainWindow::updateModeTabStops() {
    // Only the checked mode button is a tab stop; a click still gives any of them the focus.
    for (QRadioButton* button : {m_mp3ToWavButton, m_wavToMp3Button, m_mp3ToMp3Button}) {
        button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void MainWindow::setStatusText(const QString& text) {
    m_statusLabel->setStatus(text);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    m_application.terminate();
    event->ignore();
}

QRadioButton* MainWindow::modeButton(ConversionMode mode) const {
    const std::array<QRadioButton*, kModes.size()> buttons{m_mp3ToWavButton, m_wavToMp3Button,
                                                           m_mp3ToMp3Button};
    return buttons[static_cast<std::size_t>(mode)];
}

std::optional<ConversionMode> MainWindow::checkedMode() const {
    return tembrel::checkedMode(
        [this](ConversionMode mode) { return modeButton(mode)->isChecked(); });
}

void MainWindow::changeMode(ConversionMode mode) {
    ListAccess(*m_inputList).clear();
    m_qualityList->setEnabled(modeInfo(mode).settingListsEnabled);
    m_bitrateList->setEnabled(modeInfo(mode).settingListsEnabled);
}

void MainWindow::onMp3ToWavChecked() {
    changeMode(ConversionMode::Mp3ToWav);
}

void MainWindow::onWavToMp3Checked() {
    changeMode(ConversionMode::WavToMp3);
}

void MainWindow::onMp3ToMp3Checked() {
    changeMode(ConversionMode::Mp3ToMp3);
}

void MainWindow::onConvertClicked() {
    m_actions.convert(*this);
}

void MainWindow::onAboutClicked() {
    if (m_aboutWindow != nullptr) {
        m_aboutWindow->showModal();
    }
}

void MainWindow::onExitClicked() {
    close();
}

void MainWindow::onBrowseClicked() {
    const std::optional<QString> folder = m_folderChooser->chooseFolder(*this);
    if (folder) {
        m_outputFolderEdit->setText(*folder);
    }
}

void MainWindow::onAddFileClicked() {
    if (!m_openDialog->execute(*this)) {
        return;
    }
    ListAccess list(*m_inputList);
    list.append(m_openDialog->fileName());
    // One below the old selection, which is the new entry only when nothing or the old last
    // entry was selected.
    list.setSelectedIndex(list.selectedIndex() + 1);
}

void MainWindow::onRemoveClicked() {
    ListAccess list(*m_inputList);
    list.deleteAt(list.selectedIndex());
    list.setSelectedIndex(list.count() - 1);
}

void MainWindow::onAddFolderClicked() {
    const std::optional<QString> folder = m_folderChooser->chooseFolder(*this);
    ListAccess list(*m_inputList);
    list.clear();
    if (!folder) {
        return;
    }
    // The radio group never lets the last checked button go; without one the mask would be
    // "*.mp3", as in every mode but WAV to MP3.
    list.appendAll(
        m_actions.folderEntries(*folder, checkedMode().value_or(ConversionMode::Mp3ToWav)));
    list.setSelectedIndex(-1);
}

}  // namespace tembrel
