#include "ui/main_window.h"

#include <qdrawutil.h>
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

#include "conversion/batch_run.h"
#include "conversion/folder_entries.h"
#include "conversion/settings.h"
#include "toolkit/application.h"
#include "toolkit/guard.h"
#include "toolkit/list_access.h"
#include "ui/about_window.h"
#include "wiring/batch_adapters.h"
#include "wiring/native_path_style.h"

namespace tembrel {

TForm1* Form1 = nullptr;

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

QLabel* label(QWidget* parent, const char* name, const QString& text, QPoint position) {
    auto* label = new QLabel(text, parent);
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

QRadioButton* makeModeButton(QGroupBox* parent, const ModeInfo& info, const QRect& geometry) {
    auto* button = new QRadioButton(latin1(info.caption), parent);
    button->setObjectName(latin1(info.button));
    button->setGeometry(geometry);
    return button;
}

// Where each mode's button sits in the group box, in the modes' order.
constexpr std::array<QRect, kModes.size()> kModeButtonGeometry{
    {QRect(8, 9, 105, 17), QRect(130, 9, 113, 17), QRect(256, 9, 105, 17)}};

}  // namespace

TForm1::TForm1(Application& application, Form1Services services)
    : QWidget(nullptr), m_application(application) {
    if (services.folderChooser == nullptr) {
        m_ownFolderChooser = makeSystemFolderChooser();
        services.folderChooser = m_ownFolderChooser.get();
    }
    if (services.fileOpenRunner == nullptr) {
        m_ownFileOpenRunner = makeSystemFileOpenRunner();
        services.fileOpenRunner = m_ownFileOpenRunner.get();
    }
    if (services.batchPlatform == nullptr) {
        m_ownBatchPlatform = std::make_unique<ToolkitBatchPlatform>(m_application);
        services.batchPlatform = m_ownBatchPlatform.get();
    }
    if (services.directorySearch == nullptr) {
        m_ownDirectorySearch = std::make_unique<SystemDirectorySearch>();
        services.directorySearch = m_ownDirectorySearch.get();
    }
    m_folderChooser = services.folderChooser;
    m_batchPlatform = services.batchPlatform;
    m_directorySearch = services.directorySearch;
    OpenDialog1 = std::make_unique<OpenDialog>(
        *services.fileOpenRunner, OpenDialogOptions{.fileMustExist = true, .enableSizing = true});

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
    ListBox1->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::createControls() {
    XPManifest1 = new QObject(this);
    XPManifest1->setObjectName(QStringLiteral("XPManifest1"));

    SpeedButton1 =
        pushButton(this, "SpeedButton1", QStringLiteral("<Add File"), QRect(288, 72, 89, 25));
    SpeedButton2 =
        pushButton(this, "SpeedButton2", QStringLiteral("<Add Folder"), QRect(288, 104, 89, 25));
    SpeedButton3 =
        pushButton(this, "SpeedButton3", QStringLiteral("Remove>"), QRect(288, 136, 89, 25));
    SpeedButton4 =
        pushButton(this, "SpeedButton4", QStringLiteral("Browse"), QRect(288, 208, 89, 25));
    Label1 = label(this, "Label1", QStringLiteral("Input Files:"), QPoint(8, 56));
    Label2 = label(this, "Label2", QStringLiteral("Output Folder:"), QPoint(8, 192));
    SpeedButton5 =
        pushButton(this, "SpeedButton5", QStringLiteral("Convert"), QRect(8, 336, 225, 25));
    SpeedButton6 =
        pushButton(this, "SpeedButton6", QStringLiteral("About..."), QRect(240, 336, 65, 25));
    SpeedButton7 =
        pushButton(this, "SpeedButton7", QStringLiteral("Exit"), QRect(312, 336, 65, 25));
    Label3 = label(this, "Label3", QStringLiteral("Mp3 Qality:"), QPoint(8, 240));
    Label4 = label(this, "Label4", QStringLiteral("Mp3 Bitrate:"), QPoint(8, 288));
    Label5 = label(this, "Label5", QStringLiteral("Waiting..."), QPoint(8, 368));
    QPalette statusPalette = Label5->palette();
    statusPalette.setColor(QPalette::All, QPalette::WindowText, kStatusColour);
    Label5->setPalette(statusPalette);

    ListBox1 = new InputList(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(8, 72, 273, 89);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setSortingEnabled(false);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setItemDelegate(new RowHeightDelegate(ListBox1));
    ListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long entry is cut at the list's edge, not shortened with an ellipsis.
    ListBox1->setTextElideMode(Qt::ElideNone);
    paintBackground(*ListBox1, kFieldColour);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 208, 273, 21);
    Edit1->setMaxLength(std::numeric_limits<int>::max());
    paintBackground(*Edit1, kFieldColour);

    ComboBox1 = settingList(this, "ComboBox1", QRect(8, 256, 369, 21), 4);
    for (const SettingEntry& entry : kQualityEntries) {
        ComboBox1->addItem(latin1(entry.text));
    }
    ComboBox2 = settingList(this, "ComboBox2", QRect(8, 304, 369, 21), 14);
    for (const SettingEntry& entry : kBitrateEntries) {
        ComboBox2->addItem(latin1(entry.text));
    }
    for (QComboBox* list : {ComboBox1, ComboBox2}) {
        list->setCurrentIndex(-1);
    }

    GroupBox1 = new FrameGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 369, 33);
    QRadioButton** const buttons[] = {&RadioButton1, &RadioButton2, &RadioButton3};
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        *buttons[i] = makeModeButton(GroupBox1, kModes[i], kModeButtonGeometry[i]);
    }
    constexpr ConversionMode kStartMode = ConversionMode::Mp3ToWav;
    modeButton(kStartMode)->setChecked(true);
    ComboBox1->setEnabled(modeInfo(kStartMode).settingListsEnabled);
    ComboBox2->setEnabled(modeInfo(kStartMode).settingListsEnabled);

    CheckBox1 = new QCheckBox(QStringLiteral("Delete source files after converting"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(8, 168, 273, 17);

    // Creation order decides what lies on top. Tab order: list, output folder, the two setting
    // lists, the mode buttons, the check box.
    setTabOrder(ListBox1, Edit1);
    setTabOrder(Edit1, ComboBox1);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, RadioButton3);
    setTabOrder(RadioButton3, CheckBox1);
    updateModeTabStops();
}

void TForm1::wireHandlers() {
    const auto onClick = [this](QPushButton* button, void (TForm1::*handler)(QObject*)) {
        connect(button, &QPushButton::clicked, this,
                guarded(m_application, [this, button, handler] { (this->*handler)(button); }));
    };
    onClick(SpeedButton1, &TForm1::SpeedButton1Click);
    onClick(SpeedButton2, &TForm1::SpeedButton2Click);
    onClick(SpeedButton3, &TForm1::SpeedButton3Click);
    onClick(SpeedButton4, &TForm1::SpeedButton4Click);
    onClick(SpeedButton5, &TForm1::SpeedButton5Click);
    onClick(SpeedButton6, &TForm1::SpeedButton6Click);
    onClick(SpeedButton7, &TForm1::SpeedButton7Click);

    // A mode handler runs only when its button goes from unchecked to checked.
    const auto onChecked = [this](QRadioButton* button, void (TForm1::*handler)(QObject*)) {
        connect(button, &QRadioButton::toggled, this, [this, button, handler](bool checked) {
            updateModeTabStops();
            if (checked) {
                runGuarded(m_application, [this, button, handler] { (this->*handler)(button); });
            }
        });
    };
    onChecked(RadioButton1, &TForm1::RadioButton1Click);
    onChecked(RadioButton2, &TForm1::RadioButton2Click);
    onChecked(RadioButton3, &TForm1::RadioButton3Click);
}

void TForm1::updateModeTabStops() {
    // Only the checked mode button is a tab stop; a click still gives any of them the focus.
    for (QRadioButton* button : {RadioButton1, RadioButton2, RadioButton3}) {
        button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void TForm1::setStatusText(const QString& text) {
    Label5->setText(text);
    Label5->adjustSize();
}

void TForm1::closeEvent(QCloseEvent* event) {
    m_application.terminate();
    event->ignore();
}

QRadioButton* TForm1::modeButton(ConversionMode mode) const {
    const std::array<QRadioButton*, kModes.size()> buttons{RadioButton1, RadioButton2,
                                                           RadioButton3};
    return buttons[static_cast<std::size_t>(mode)];
}

ConversionMode TForm1::checkedMode() const {
    for (const ModeInfo& info : kModes) {
        if (modeButton(info.mode)->isChecked()) {
            return info.mode;
        }
    }
    return ConversionMode::Mp3ToWav;
}

void TForm1::changeMode(ConversionMode mode) {
    ListAccess(*ListBox1).clear();
    ComboBox1->setEnabled(modeInfo(mode).settingListsEnabled);
    ComboBox2->setEnabled(modeInfo(mode).settingListsEnabled);
}

void TForm1::RadioButton1Click(QObject*) {
    changeMode(ConversionMode::Mp3ToWav);
}

void TForm1::RadioButton2Click(QObject*) {
    changeMode(ConversionMode::WavToMp3);
}

void TForm1::RadioButton3Click(QObject*) {
    changeMode(ConversionMode::Mp3ToMp3);
}

void TForm1::SpeedButton5Click(QObject*) {
    Form1Controls controls(*this);
    runBatch(controls, *m_batchPlatform, nativePathStyle());
}

void TForm1::SpeedButton6Click(QObject*) {
    if (m_aboutWindow != nullptr) {
        m_aboutWindow->showModal();
    }
}

void TForm1::SpeedButton7Click(QObject*) {
    close();
}

void TForm1::SpeedButton4Click(QObject*) {
    const std::optional<QString> folder = m_folderChooser->chooseFolder(*this);
    if (folder) {
        Edit1->setText(*folder);
    }
}

void TForm1::SpeedButton1Click(QObject*) {
    if (!OpenDialog1->execute(*this)) {
        return;
    }
    ListAccess list(*ListBox1);
    list.append(OpenDialog1->fileName());
    // One below the old selection, which is the new entry only when nothing or the old last
    // entry was selected.
    list.setSelectedIndex(list.selectedIndex() + 1);
}

void TForm1::SpeedButton3Click(QObject*) {
    ListAccess list(*ListBox1);
    list.deleteAt(list.selectedIndex());
    list.setSelectedIndex(list.count() - 1);
}

void TForm1::SpeedButton2Click(QObject*) {
    const std::optional<QString> folder = m_folderChooser->chooseFolder(*this);
    ListAccess list(*ListBox1);
    list.clear();
    if (!folder) {
        return;
    }
    list.appendAll(folderEntries(folder->toUtf8().toStdString(), checkedMode(), nativePathStyle(),
                                 *m_directorySearch));
    list.setSelectedIndex(-1);
}

}  // namespace tembrel
