// The fault matrix: every way a run can go wrong, each checked from the outside afterwards:
// no source lost, no partial output and no temporary file left, and the right message shown.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <sys/mount.h>
#include <sys/wait.h>

#include "e2e_support.h"
#include "toolkit/application.h"

namespace tembrel::e2e {
namespace {

// The folders of one scenario: sources in `in`, the output folder `out` (both made empty).
struct World {
    // Declared first because `in` and `out` are built from it, and members are initialised in
    // order of declaration. It is also destroyed after the destructor's body has unmounted `out`.
    TempFolder root;
    fs::path in = root / "in";
    fs::path out = root / "out";
    // Files whose bytes must come out of the run unchanged.
    std::map<fs::path, std::string> unchanged;
    World() {
        fs::create_directories(in);
        fs::create_directories(out);
    }
    // A tmpfs a row mounted on `out` must go before the folders can be removed.
    ~World() { umount2(out.c_str(), MNT_DETACH); }
    // Takes the bytes as they are at this moment, so call it once the file is finished and before
    // the run starts. The test reads the same path again after the run and compares.
    void keep(const fs::path& path) { unchanged[path] = readBytes(path); }
};

// Encodes a generated tone with LAME at 128 kbit/s, a rate the mode 3 rows can tell from their 64.
// The WAV in between lies beside the target (a.mp3.tmp.wav for a.mp3) and has to go, or it would
// turn up in the listing of `in`.
void realMp3(const fs::path& path, double seconds = 1.0) {
    const fs::path wav = path.string() + ".tmp.wav";
    writeToneWav(wav, seconds);
    writeMp3WithLame(wav, path, {"-b", "128"});
    fs::remove(wav);
}

// One row of the table, written with designated initialisers, which must keep the order of the
// members here. What a row leaves out takes the default: the real codec, mode 1, no deletion, no
// message boxes, "Done!" at the end and both folders empty.
struct Scenario {
    const char* name;
    // The codec: Real, Fake, Missing, or a shell script (when `script` is set).
    CodecFolder::Kind codec = CodecFolder::Kind::Real;
    // When set, it wins over `codec`, which is then not looked at.
    const char* script = nullptr;
    // In the rows below, 1 turns MP3 into WAV, 2 turns WAV into MP3 and 3 encodes MP3 to MP3 again
    // under the same name.
    int mode = 1;
    bool deleteSources = false;
    // Makes the files, fills the list and sets the output folder. May return a reason to skip.
    std::function<std::optional<std::string>(World&, Window&, BoxAnswerer&)> arrange;
    // "{in}" and "{out}" stand for the two folders.
    std::vector<std::string> boxes{};
    // A file that could not be converted does not change this: the run goes on and still ends with
    // "Done!". Rows whose run stops early name the text that was showing at that moment.
    std::string status = "Done!";
    // Paths relative to the folder, in the order listTree gives them, folders with a slash at the
    // end ("x/"). The comparison is exact, so a file too many fails the row just as a missing one
    // does.
    std::vector<std::string> inAfter{};
    std::vector<std::string> outAfter{};
    std::function<void(World&, Window&)> check{};
};

// With `in` at /tmp/w/in, "{in}/a.mp3" becomes "/tmp/w/in/a.mp3". Each search starts again at the
// front of the text, so a folder's path must not contain the placeholder it replaces.
std::string expand(std::string text, const World& world) {
    for (const auto& [key, value] :
         {std::pair{std::string("{in}"), world.in.string()}, {"{out}", world.out.string()}}) {
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

// Output folder typed as the plain "out" unless a row says otherwise.
std::optional<std::string> plain(World& world, Window& window,
                                 std::initializer_list<const char*> sources) {
    // The order given is the order of the run. Nothing is created here, so a name without a file
    // behind it puts a missing source in the list.
    for (const char* name : sources) {
        window.addFile(world.in / name);
    }
    window.setOutputFolder(q(world.out));
    // No reason to skip: the row runs.
    return std::nullopt;
}

const Scenario kScenarios[] = {
    {
        .name = "CodecExitsWithOne",
        .script = "exit 1\n",
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                // A sound MP3, so the exit code of the script is all that is wrong. Deletion is
                // on, so a run that ignored the code would lose the source.
                realMp3(w.in / "a.mp3");
                w.keep(w.in / "a.mp3");
                return plain(w, win, {"a.mp3"});
            },
        .boxes = {"Error: Could not convert {in}/a.mp3!"},
        .inAfter = {"a.mp3"},
        .outAfter = {},
    },
    {
        // The file size limit kills the real codec with SIGXFSZ while it writes.
        .name = "CodecKilledMidWrite",
        .script = "ulimit -f 16\nexec \"$REAL_CODEC\" \"$@\"\n",
        .mode = 2,
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                // Five seconds at 320 kbit/s come to about 200 kB of MP3, far above 16 blocks of
                // the shell's limit (8 or 16 kB, depending on the shell), so the codec dies with
                // its output begun.
                writeToneWav(w.in / "long.wav", 5.0);
                w.keep(w.in / "long.wav");
                win.chooseQuality("Bad quality, but very fast");
                win.chooseBitrate("320 Kbit/s");
                return plain(w, win, {"long.wav"});
            },
        .boxes = {"Error: Could not convert {in}/long.wav!"},
        .inAfter = {"long.wav"},
        .outAfter = {},
    },
    {
        .name = "CodecMissing",
        .codec = CodecFolder::Kind::Missing,
        .mode = 3,
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                // Two files show that a codec that cannot be started ends the whole run: one box,
                // the status stuck at "1 of 2", and b.mp3 never tried.
                realMp3(w.in / "a.mp3");
                realMp3(w.in / "b.mp3");
                win.chooseQuality("Normal quality, normal speed");
                // The two blanks belong to the text of the list entry.
                win.chooseBitrate("64  Kbit/s");
                return plain(w, win, {"a.mp3", "b.mp3"});
            },
        .boxes = {"CreateProcess failed."},
        .status = "Processing a.mp3 (1 of 2)...",
        .inAfter = {"a.mp3", "b.mp3"},
        .outAfter = {},
    },
    {
        .name = "OutputFolderMissing",
        .mode = 2,
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                writeToneWav(w.in / "a.wav", 1.0);
                win.chooseQuality("Bad quality, but very fast");
                win.chooseBitrate("128 Kbit/s (recommended)");
                win.addFile(w.in / "a.wav");
                // Works because World made the folder empty and nothing was put in it; fs::remove
                // does not delete a folder with contents.
                fs::remove(w.out);
                win.setOutputFolder(q(w.out));
                return std::optional<std::string>();
            },
        .boxes = {"Error: Could not convert {in}/a.wav!"},
        .inAfter = {"a.wav"},
        .outAfter = {},
    },
    {
        .name = "OutputFolderReadOnly",
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                realMp3(w.in / "a.mp3");
                // A read-only mount also stops root, whom permission bits would not. Where
                // mounting fails, the reason is handed on and the row is skipped instead of
                // failing.
                if (auto skip = mountTmpfs(w.out, true, "1m")) {
                    return skip;
                }
                return plain(w, win, {"a.mp3"});
            },
        .boxes = {"Error: Could not convert {in}/a.mp3!"},
        .inAfter = {"a.mp3"},
        .outAfter = {},
    },
    {
        .name = "DiskFull",
        .mode = 1,
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                realMp3(w.in / "a.mp3", 5.0);  // about 880 kB of WAV for a 64 kB disk
                if (auto skip = mountTmpfs(w.out, false, "64k")) {
                    return skip;
                }
                return plain(w, win, {"a.mp3"});
            },
        .boxes = {"Error: Could not convert {in}/a.mp3!"},
        .inAfter = {"a.mp3"},
        .outAfter = {},
    },
    {
        // Compressed sources whose MP3s are five times their bytes, into a folder with room
        // for the first MP3 only: the first converts and the second fails, as one at a time,
        // whatever work ahead made meanwhile.
        .name = "DiskFullForCompressedSources",
        .mode = 2,
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                // GSM 6.10 takes 1625 bytes a second at 8000 Hz mono, and MP3 at 64 kbit/s takes
                // 8000. So a.wav grows from 3.25 MB to 16 MB and b.wav from 1.6 MB to 8 MB.
                for (const auto& [name, seconds] : {std::pair{"a.wav", 2000}, {"b.wav", 1000}}) {
                    test::WavParams gsm;
                    gsm.format = SF_FORMAT_WAV | SF_FORMAT_GSM610;
                    gsm.rate = 8000;
                    gsm.channels = 1;
                    gsm.frames = 8000 * seconds;
                    test::writeWav(w.in / name, gsm);
                }
                // About 21 million bytes: 16 MB fits, 24 MB does not. An MP3 of b.wav made ahead
                // must therefore not take the room that a.wav needs.
                if (auto skip = mountTmpfs(w.out, false, "20m")) {
                    return skip;
                }
                win.chooseQuality("Bad quality, but very fast");
                win.chooseBitrate("64  Kbit/s");
                return plain(w, win, {"a.wav", "b.wav"});
            },
        .boxes = {"Error: Could not convert {in}/b.wav!"},
        .inAfter = {"b.wav"},
        .outAfter = {"a.mp3"},
    },
    {
        // The sources' folder under another name: converting in place must not delete.
        .name = "OutputFolderIsASymlinkToTheSources",
        .mode = 3,
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                realMp3(w.in / "a.mp3");
                // The link sits beside `in`, not inside it, so the listing stays clean. The two
                // paths differ as text, yet link/a.mp3 and in/a.mp3 are one file, and deleting the
                // source would delete the result.
                fs::create_directory_symlink(w.in, w.root / "link");
                win.chooseQuality("Normal quality, normal speed");
                win.chooseBitrate("64  Kbit/s");
                win.addFile(w.in / "a.mp3");
                win.setOutputFolder(q(w.root / "link"));
                return std::optional<std::string>();
            },
        .inAfter = {"a.mp3"},
        .check = [](World& w, Window&) { EXPECT_EQ(readMp3(w.in / "a.mp3").bitrate, 64); },
    },
    {
        .name = "OutputFolderSpeltWithDotDot",
        .mode = 3,
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                realMp3(w.in / "a.mp3");
                win.chooseQuality("Normal quality, normal speed");
                win.chooseBitrate("64  Kbit/s");
                win.addFile(w.in / "a.mp3");
                // The path reads in/../in, so comparing it with the source's folder as plain text
                // would take them for two folders.
                win.setOutputFolder(q(w.in / ".." / "in"));
                return std::optional<std::string>();
            },
        .inAfter = {"a.mp3"},
        .check = [](World& w, Window&) { EXPECT_EQ(readMp3(w.in / "a.mp3").bitrate, 64); },
    },
    {
        .name = "UsersOwnBakWavInTheOutputFolder",
        .mode = 3,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                realMp3(w.in / "a.mp3");
                // Not audio at all, only bytes to recognise afterwards: the run may neither write
                // over this file nor clear it away as a leftover of its own.
                writeBytes(w.out / "bak.wav", "the user's own recording");
                w.keep(w.out / "bak.wav");
                win.chooseQuality("Normal quality, normal speed");
                win.chooseBitrate("64  Kbit/s");
                return plain(w, win, {"a.mp3"});
            },
        .inAfter = {"a.mp3"},
        .outAfter = {"a.mp3", "bak.wav"},
    },
    {
        .name = "TwoSourcesOfTheSameNameWithDeletion",
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                fs::create_directories(w.in / "x");
                fs::create_directories(w.in / "y");
                realMp3(w.in / "x" / "a.mp3");
                // Twice as long as the first, so the check can tell whose audio is in a.wav: 44100
                // frames for x, 88200 for y. The tolerance of 2304 is two MP3 frames of 1152
                // samples. The second source is refused and so must survive deletion.
                realMp3(w.in / "y" / "a.mp3", 2.0);
                w.keep(w.in / "y" / "a.mp3");
                return plain(w, win, {"x/a.mp3", "y/a.mp3"});
            },
        .boxes = {"Error: Output file {out}/a.wav would overwrite another file of this batch!"},
        .inAfter = {"x/", "y/", "y/a.mp3"},
        .outAfter = {"a.wav"},
        .check = [](World& w,
                    Window&) { EXPECT_NEAR(readWav(w.out / "a.wav").frames, 44100, 2304); },
    },
    {
        // "Convert" again in the first pause: the inner run converts and deletes both, the
        // outer one then finds its sources gone and must not spoil what the inner one wrote.
        .name = "SourceDeletedByANestedRun",
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                realMp3(w.in / "a.mp3");
                realMp3(w.in / "b.mp3");
                // The click returns only when the inner run is over, so that run fits whole into
                // the outer one's pause. The outer run is already at work on a.mp3 and fails to
                // convert it, while b.mp3 is found missing when its turn comes.
                win.duringPause([&win] {
                    QTest::mouseClick(win.mainWindow().convertButton(), Qt::LeftButton);
                });
                return plain(w, win, {"a.mp3", "b.mp3"});
            },
        .boxes = {"Error: Could not convert {in}/a.mp3!",
                  "Error: File {in}/b.mp3 does not exists!"},
        .inAfter = {},
        .outAfter = {"a.wav", "b.wav"},
        .check =
            [](World& w, Window&) {
                EXPECT_NEAR(readWav(w.out / "a.wav").frames, 44100, 2304);
                EXPECT_NEAR(readWav(w.out / "b.wav").frames, 44100, 2304);
            },
    },
    {
        .name = "RemovePressedDuringAPause",
        .codec = CodecFolder::Kind::Fake,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                // The fake codec copies its input to its output, so a single byte will do as an
                // MP3.
                writeBytes(w.in / "a.mp3", "a");
                writeBytes(w.in / "b.mp3", "b");
                win.duringPause([&win] {
                    // Row 1 is b.mp3. With it gone the list holds one entry, a.mp3 is still
                    // converted, and the run then asks for index 1 and stops there, before
                    // "Done!".
                    win.mainWindow().inputList()->setCurrentRow(1);
                    QTest::mouseClick(win.mainWindow().removeButton(), Qt::LeftButton);
                });
                return plain(w, win, {"a.mp3", "b.mp3"});
            },
        .boxes = {"error box: List index out of bounds (1)"},
        .status = "Processing a.mp3 (1 of 1)...",
        .inAfter = {"a.mp3", "b.mp3"},
        .outAfter = {"a.wav"},
    },
    {
        .name = "ModeChangedDuringAPause",
        .codec = CodecFolder::Kind::Fake,
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                writeBytes(w.in / "a.mp3", "a");
                // Changing the mode leaves the list without an entry 0, so the run stops before
                // its first conversion: no output, and the source stays although deletion is on.
                win.duringPause([&win] { win.chooseMode(2); });
                return plain(w, win, {"a.mp3"});
            },
        .boxes = {"error box: List index out of bounds (0)"},
        .status = "Waiting...",
        .inAfter = {"a.mp3"},
        .outAfter = {},
    },
    {
        // The run goes on to its end; its message boxes close by themselves.
        .name = "ExitPressedDuringAPause",
        .codec = CodecFolder::Kind::Fake,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                writeBytes(w.in / "a.mp3", "a");
                writeBytes(w.in / "c.mp3", "c");
                win.duringPause(
                    [&win] { QTest::mouseClick(win.mainWindow().exitButton(), Qt::LeftButton); });
                // b.mp3 is in the list but not on the disk, so a message is due in the middle of
                // the run. c.mp3 after it shows that the run got past that point.
                return plain(w, win, {"a.mp3", "b.mp3", "c.mp3"});
            },
        .boxes = {},
        .inAfter = {"a.mp3", "c.mp3"},
        .outAfter = {"a.wav", "c.wav"},
        .check = [](World&, Window& win) { EXPECT_TRUE(win.application().terminated()); },
    },
    {
        .name = "EveryEntryMissing",
        .mode = 2,
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                // Neither file exists. Each gets its own message, in list order, and the run still
                // reaches its normal end.
                return plain(w, win, {"a.wav", "b.wav"});
            },
        .boxes = {"Error: File {in}/a.wav does not exists!",
                  "Error: File {in}/b.wav does not exists!"},
        .inAfter = {},
        .outAfter = {},
    },
    {
        .name = "CorruptMp3",
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                // The file exists, so it passes that check and fails in the codec, with "Could not
                // convert" instead of the message for a missing file.
                writeBytes(w.in / "bad.mp3", test::randomBytes(64 * 1024, 7));
                w.keep(w.in / "bad.mp3");
                return plain(w, win, {"bad.mp3"});
            },
        .boxes = {"Error: Could not convert {in}/bad.mp3!"},
        .inAfter = {"bad.mp3"},
        .outAfter = {},
    },
    {
        .name = "WavThatIsReallyAnMp3",
        .mode = 2,
        .deleteSources = true,
        .arrange =
            [](World& w, Window& win, BoxAnswerer&) {
                // Only the name says WAV; the contents are an MP3, which mode 2 must report and
                // leave alone.
                realMp3(w.in / "fake.wav");
                w.keep(w.in / "fake.wav");
                win.chooseQuality("Bad quality, but very fast");
                win.chooseBitrate("128 Kbit/s (recommended)");
                return plain(w, win, {"fake.wav"});
            },
        .boxes = {"Error: Could not convert {in}/fake.wav!"},
        .inAfter = {"fake.wav"},
        .outAfter = {},
    },
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class FaultMatrix : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultMatrix, NothingLostNothingLeftTheRightMessage) {
    const Scenario& scenario = GetParam();
    // Made first and so destroyed last: the folders, and any mount on `out`, outlive the window
    // and the codec folder.
    World world;
    std::unique_ptr<CodecFolder> codec = scenario.script != nullptr
                                             ? std::make_unique<CodecFolder>(scenario.script)
                                             : std::make_unique<CodecFolder>(scenario.codec);
    // In place before the window exists, so that no box can open without something to answer it.
    BoxAnswerer boxes;
    Window window(*codec);
    // The mode comes before `arrange`, because changing it later would drop the files already in
    // the list.
    window.chooseMode(scenario.mode);
    window.setDeleteSources(scenario.deleteSources);
    // A skipped row returns here without converting; the destructors still unmount and clean up.
    if (std::optional<std::string> skip = scenario.arrange(world, window, boxes)) {
        GTEST_SKIP() << *skip;
    }
    window.convert();

    std::vector<std::string> expectedBoxes;
    for (const std::string& text : scenario.boxes) {
        expectedBoxes.push_back(expand(text, world));
    }
    std::vector<std::string> shown;
    for (const QString& text : boxes.texts()) {
        shown.push_back(text.toStdString());
    }
    // Whole lists are compared, so an extra, missing or misplaced box fails the row.
    EXPECT_EQ(shown, expectedBoxes);
    EXPECT_EQ(window.status().toStdString(), scenario.status);
    EXPECT_EQ(listTree(world.in), scenario.inAfter);
    // One row removes `out` before the run. A folder that is not there counts as empty, and one
    // that the run made must be empty too.
    if (fs::exists(world.out)) {
        EXPECT_EQ(listTree(world.out), scenario.outAfter);
    } else {
        EXPECT_TRUE(scenario.outAfter.empty());
    }
    // A temporary file beside the two folders would show in neither listing.
    EXPECT_FALSE(fs::exists(world.root / "bak.wav"));
    // No codec of the run's, its work ahead included, outlives it.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means there is no child at all, running or waiting to be reaped; with one still
    // running, waitpid would have returned 0. Nothing that may set errno can go between the two
    // checks.
    EXPECT_EQ(errno, ECHILD);
    for (const auto& [path, bytes] : world.unchanged) {
        EXPECT_EQ(readBytes(path), bytes) << path << " changed";
    }
    if (scenario.check) {
        scenario.check(world, window);
    }
}

// The row's name becomes the end of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tembrel::e2e
