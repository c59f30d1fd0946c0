/*
 * Clicks the buttons of the main window that change its input list and output folder, then answers
 * the system's own file and folder dialogs. In the window tests the fixture's fake choosers take
 * their results from a queue, so answers is set before the click, and a null string or an empty
 * queue is a cancel. entries() and selected() read the list back, with -1 for no selection. The
 * SystemFolderChooser and SystemFileOpenRunner tests use no main window: a ModalAnswerer is set up
 * before the call that opens the dialog, and its function plays the user while that call waits.
 */
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "tests/ui/fake_codec_folder.h"
#include "tests/ui/main_window_fixture.h"

namespace tembrel::testing {
namespace {

const QStringList kThree{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"};

// The selection goes one down from where it was, not to the new entry: with entry 0 of three
// selected it becomes 1, while the new file stands at 3. Counting none as -1 makes the empty list
// fit the same rule, -1 + 1 = 0.
TEST_F(MainWindowTest, AddFileAppendsAndMovesTheSelectionOneDown) {
    struct Case {
        const char* name;
        QStringList before;
        int selectedBefore;
        int selectedAfter;
    };
    const Case cases[] = {
        {.name = "empty list", .before = {}, .selectedBefore = -1, .selectedAfter = 0},
        {.name = "none selected", .before = kThree, .selectedBefore = -1, .selectedAfter = 0},
        {.name = "entry k of n", .before = kThree, .selectedBefore = 0, .selectedAfter = 1},
        {.name = "middle entry", .before = kThree, .selectedBefore = 1, .selectedAfter = 2},
        {.name = "last entry", .before = kThree, .selectedBefore = 2, .selectedAfter = 3},
        {.name = "single entry", .before = {"/m/a.mp3"}, .selectedBefore = 0, .selectedAfter = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window, so each starts by replacing the entries and the selection
        // the one before it left.
        fill(c.before, c.selectedBefore);
        files.answers = {QStringLiteral("/m/a.mp3")};
        click(window->addFileButton());
        EXPECT_EQ(entries(), c.before + QStringList{"/m/a.mp3"});  // duplicates are listed
        EXPECT_EQ(selected(), c.selectedAfter);
    }
}

TEST_F(MainWindowTest, AddFileRepeatedFromEmptySelectsEachNewEntryAndReopensAtTheLast) {
    files.answers = {QStringLiteral("/m/a.mp3"), QStringLiteral("/n/b.wav"),
                     QStringLiteral("/m/a.mp3")};
    for (int i = 0; i < 3; ++i) {
        click(window->addFileButton());
        EXPECT_EQ(selected(), i);
    }
    EXPECT_EQ(entries(), (QStringList{"/m/a.mp3", "/n/b.wav", "/m/a.mp3"}));
    // Holds what each opening was given to start from: nothing at first, then the file chosen
    // before it. The third answer does not show up here, as no fourth dialog opens.
    EXPECT_EQ(files.lastFiles, (std::vector<QString>{"", "/m/a.mp3", "/n/b.wav"}));
}

TEST_F(MainWindowTest, CancelledAddFileChangesNothing) {
    fill(kThree, 1);
    click(window->addFileButton());  // no answer: cancelled
    EXPECT_EQ(entries(), kThree);
    EXPECT_EQ(selected(), 1);
    // One recorded opening shows that the dialog was asked and cancelled; a click that did nothing
    // would leave the list the same too.
    EXPECT_EQ(files.lastFiles.size(), 1u);
}

// After the click the selection is the last index of what remains, wherever the removed entry
// stood: removing the first of three leaves two entries and selects 1. With none selected nothing
// is removed, yet the selection still goes to the last entry, 2. An empty list has no last entry
// and stays at -1.
TEST_F(MainWindowTest, RemoveDeletesTheSelectedEntryAndSelectsTheLast) {
    struct Case {
        const char* name;
        QStringList before;
        int selectedBefore;
        QStringList after;
        int selectedAfter;
    };
    const Case cases[] = {
        {.name = "empty list",
         .before = {},
         .selectedBefore = -1,
         .after = {},
         .selectedAfter = -1},
        {.name = "none selected",
         .before = kThree,
         .selectedBefore = -1,
         .after = kThree,
         .selectedAfter = 2},
        {.name = "first of three",
         .before = kThree,
         .selectedBefore = 0,
         .after = {"/m/b.mp3", "/m/c.mp3"},
         .selectedAfter = 1},
        {.name = "middle of three",
         .before = kThree,
         .selectedBefore = 1,
         .after = {"/m/a.mp3", "/m/c.mp3"},
         .selectedAfter = 1},
        {.name = "last of three",
         .before = kThree,
         .selectedBefore = 2,
         .after = {"/m/a.mp3", "/m/b.mp3"},
         .selectedAfter = 1},
        {.name = "single entry",
         .before = {"/m/a.mp3"},
         .selectedBefore = 0,
         .after = {},
         .selectedAfter = -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.before, c.selectedBefore);
        click(window->removeButton());
        EXPECT_EQ(entries(), c.after);
        EXPECT_EQ(selected(), c.selectedAfter);
    }
}

// A window test with a real folder on disk, whose names try the points of the search: the case of
// the extension, a leading dot, the other mode's extension, a folder named like a song, and songs
// one level down.
class AddFolderTest : public MainWindowTest {
  protected:
    void SetUp() override {
        // The base comes first, as it creates and shows the window the tests click in.
        MainWindowTest::SetUp();
        ASSERT_TRUE(root.isValid());
        // As the system's folder dialog gives it.
        dir = nativeFolder(root.path());
        for (const char* name : {"a.mp3", "b.MP3", "c.wav", ".e.mp3"}) {
            writeFile(joined(dir, QLatin1String(name)));
        }
        ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("d.mp3")));
        ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("sub")));
        // f.mp3 and g.mp3 lie below dir and are in no expected list, so a search that went into
        // subfolders would fail the tests. The folder d.mp3 itself is expected, as its name
        // matches.
        writeFile(joined(joined(dir, "sub"), "f.mp3"));
        writeFile(joined(joined(dir, "d.mp3"), "g.mp3"));
    }
    // Keeps the order of the names, so a caller writes them in the order the list should show.
    QStringList inFolder(const QStringList& names) const {
        QStringList paths;
        for (const QString& name : names) {
            paths << joined(dir, name);
        }
        return paths;
    }
    // Removes the folder with its contents when the test object goes, which is after TearDown has
    // destroyed the window.
    QTemporaryDir root;
    QString dir;
};

// In byte order the dot (0x2E) comes before the letters, so .e.mp3 leads.
TEST_F(AddFolderTest, ListsTheFoldersMatchesForTheModeOnceInByteOrder) {
    const std::pair<QRadioButton*, QStringList> modes[] = {
        {window->mp3ToWavButton(), inFolder({".e.mp3", "a.mp3", "b.MP3", "d.mp3"})},
        {window->wavToMp3Button(), inFolder({"c.wav"})},
        {window->mp3ToMp3Button(), inFolder({".e.mp3", "a.mp3", "b.MP3", "d.mp3"})},
    };
    for (const auto& [mode, expected] : modes) {
        SCOPED_TRACE(mode->objectName().toStdString());
        click(mode);
        mode->setChecked(true);
        // Filled after the mode click, because a change of mode empties the list and the folder's
        // result has to have something to replace.
        fill({"/x/added.mp3", "/x/other.mp3"}, 1);
        folders.answers = {dir};
        click(window->addFolderButton());
        EXPECT_EQ(entries(), expected);
        EXPECT_EQ(selected(), -1);
    }
}

// For a folder given as /tmp/x/ the entry must read /tmp/x/a.mp3, not /tmp/x//a.mp3.
TEST_F(AddFolderTest, AFolderEndingWithTheSeparatorGetsNoSecondOne) {
    folders.answers = {withSeparator(dir)};
    click(window->addFolderButton());
    EXPECT_EQ(entries(), inFolder({".e.mp3", "a.mp3", "b.MP3", "d.mp3"}));
}

TEST_F(AddFolderTest, ReplacesEntriesOfAddFileAndAnEmptyFolderLeavesTheListEmpty) {
    // c.wav does not match the mode the window starts in, so the folder's result cannot bring it
    // back and its absence shows the replacement.
    files.answers = {joined(dir, "c.wav")};
    click(window->addFileButton());
    folders.answers = {dir};
    click(window->addFolderButton());
    EXPECT_EQ(entries(), inFolder({".e.mp3", "a.mp3", "b.MP3", "d.mp3"}));

    // SetUp makes no folder of this name, so there is nothing to find, and the four entries from
    // before must still go.
    folders.answers = {joined(joined(dir, "sub"), "none")};
    click(window->addFolderButton());
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(MainWindowTest, CancelledAddFolderEmptiesTheListAndSearchesNothing) {
    fill(kThree, 0);
    click(window->addFolderButton());  // no answer: cancelled
    EXPECT_EQ(folders.calls, 1);
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(selected(), -1);
}

TEST_F(MainWindowTest, BrowseReplacesTheOutputFolderOnlyAndCancelKeepsIt) {
    fill(kThree, 1);
    window->outputFolderEdit()->setText(QStringLiteral("typed before"));
    // The null string in the middle is a cancel that uses up one answer; an empty queue could only
    // cancel after the last one.
    folders.answers = {QStringLiteral("/srv/out"), QString(), QStringLiteral("/")};
    click(window->browseButton());
    EXPECT_EQ(window->outputFolderEdit()->text(), QStringLiteral("/srv/out"));
    click(window->browseButton());
    EXPECT_EQ(window->outputFolderEdit()->text(), QStringLiteral("/srv/out"));
    click(window->browseButton());
    EXPECT_EQ(window->outputFolderEdit()->text(), QStringLiteral("/"));
    EXPECT_EQ(entries(), kThree);
    EXPECT_EQ(selected(), 1);
    EXPECT_TRUE(window->mp3ToWavButton()->isChecked());
    EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("Waiting..."));
}

// The real dialogs, answered the way a user would.
TEST(SystemFolderChooser, OpensAtTheRootAsksChooseDirectoryAndGivesNoTrailingSeparator) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QWidget owner;
    owner.show();
    std::unique_ptr<FolderChooser> chooser = makeSystemFolderChooser();
    struct Seen {
        QString title;
        QString directory;
    } seen;
    // Makes the function for one dialog; an empty choice cancels. The inner lambda copies choice,
    // since the argument may be a temporary that is gone by the time the dialog opens, and refers
    // to seen so that the values can be read after it closes.
    const auto answer = [&](const QString& choice) {
        return [&seen, choice](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            ASSERT_NE(dialog, nullptr);
            seen = {dialog->windowTitle(), dialog->directory().absolutePath()};
            if (choice.isEmpty()) {
                dialog->reject();
                return;
            }
            // With no name typed, the folder shown is the one chosen.
            dialog->setDirectory(choice);
            // QFileDialog declares accept() protected and QDialog public, so the cast makes the
            // call possible; being virtual, it still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        };
    };
    {
        ModalAnswerer answerer(answer(root.path() + '/'));
        EXPECT_EQ(chooser->chooseFolder(owner), root.path());
    }
    EXPECT_EQ(seen.title, QStringLiteral("Choose Directory"));
    EXPECT_EQ(seen.directory, QStringLiteral("/"));
    {
        // For the root the separator is the whole path, so here it must stay.
        ModalAnswerer answerer(answer(QStringLiteral("/")));
        EXPECT_EQ(chooser->chooseFolder(owner), QStringLiteral("/"));
    }
    {
        ModalAnswerer answerer(answer(QString()));
        EXPECT_EQ(chooser->chooseFolder(owner), std::nullopt);
    }
}

// Counts the activations of a window that come from the window system, which are what a
// screen reader hears of.
class ActivationCount : public QObject {
  public:
    explicit ActivationCount(QWidget& window) { window.installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && event->spontaneous()) {
            ++count;
        }
        // False lets the event go on to the window, so counting does not change how it is
        // activated.
        return false;
    }
};

// Whether the chooser was accepted or cancelled, its owner is activated again once it ends.
TEST(SystemFolderChooser, ActivatesItsOwnerAgainWhenItEnds) {
    QWidget owner;
    owner.show();
    // The owner's first activation has to be over before the counter is installed, or it could be
    // counted too.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    const ActivationCount activations(owner);
    std::unique_ptr<FolderChooser> chooser = makeSystemFolderChooser();
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        ModalAnswerer answerer([accept](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            ASSERT_NE(dialog, nullptr);
            if (accept) {
                dialog->setDirectory(QStringLiteral("/"));
                static_cast<QDialog*>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        // The count runs on over both rounds, so each compares with its own start.
        const int before = activations.count;
        EXPECT_EQ(chooser->chooseFolder(owner).has_value(), accept);
        // The activation may still be waiting in the event queue when chooseFolder returns.
        QCoreApplication::processEvents();
        EXPECT_EQ(activations.count, before + 1);
        EXPECT_EQ(QApplication::activeWindow(), &owner);
    }
}

TEST(SystemFileOpenRunner, AcceptsAnExistingFileReopensThereAndCancels) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Spelt as the system spells paths, which is how the run joins them.
    const QString song = joined(nativeFolder(root.path()), "song.mp3");
    {
        QFile file(song);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QWidget owner;
    owner.show();
    std::unique_ptr<FileOpenRunner> runner = makeSystemFileOpenRunner();
    OpenDialog dialog(*runner);
    QStringList selectedOnOpen;
    // These start at values the dialog must not have, so the checks below cannot pass unless the
    // answerer has read the real ones.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool sizeGrip = false;
    bool pick = true;
    ModalAnswerer answerer([&](QWidget& modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(&modal);
        ASSERT_NE(fileDialog, nullptr);
        // Read before selectFile changes it, so this is what the dialog was opened with.
        selectedOnOpen = fileDialog->selectedFiles();
        mode = fileDialog->fileMode();
        sizeGrip = fileDialog->isSizeGripEnabled();
        if (!pick) {
            fileDialog->reject();
            return;
        }
        // The dialog takes a selected name into its name field only while that field has no
        // keyboard focus, which depends on what the process showed before.
        if (QWidget* focused = fileDialog->focusWidget()) {
            focused->clearFocus();
        }
        fileDialog->selectFile(song);
        // Straight to the result: accept() checks the name against the dialog's file model,
        // which may still be loading the folder and then refuses the name in a box of its own.
        static_cast<QDialog*>(fileDialog)->done(QDialog::Accepted);
    });
    ASSERT_TRUE(dialog.execute(owner));
    EXPECT_EQ(dialog.fileName(), song);
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_TRUE(sizeGrip);
    // The answerer holds pick by reference, so the same one now cancels the second dialog.
    pick = false;
    EXPECT_FALSE(dialog.execute(owner));
    // Reopened at the last chosen file, which Qt's dialog spells with '/' on every system.
    EXPECT_EQ(selectedOnOpen, QStringList{QDir::fromNativeSeparators(song)});
    // A cancel keeps the name of the last accepted file.
    EXPECT_EQ(dialog.fileName(), song);
}

}  // namespace
}  // namespace tembrel::testing
