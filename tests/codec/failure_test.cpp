/*
 * Drives the codec into failures and damaged input, and checks that it reports them in one line
 * and leaves the output path as it found it. Bad inputs and odd file names come from tables;
 * read-only folders and full disks are made inside private mount namespaces, and such tests skip
 * where the conditions cannot be had. The mount scripts exit with 99 when the mount itself fails,
 * which the callers have to test before they look at the codec's result. Truncated input is the
 * opposite case: the codec must succeed and warn.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "codec/encode/parallel_encoder.h"
#include "common/codec_exit.h"
#include "tests/codec/codec_support.h"

extern char** environ;

namespace tembrel::test {
namespace {

// Put at the output path before a run; if it reads back unchanged, the older file there has
// survived.
const std::string kOlder = "an older file that must survive";

// Makes an MP3 with lame from a 440 Hz tone, one second unless told otherwise. The source WAV is
// deleted again, so that folder listings compared later do not contain it. The name may end in
// .wav, which serves the wrong-extension case.
std::string lameMp3(const TempFolder& dir, const std::string& name, sf_count_t frames = 44100) {
    writeWav(dir.file("src.wav"), WavParams{.frames = frames});
    run({"lame", "--quiet", "-b", "128", dir.file("src.wav"), dir.file(name)});
    unlink(dir.file("src.wav").c_str());
    return dir.file(name);
}

// A plain 16-bit WAV of libsndfile's with a 44-byte header, whose size fields are then patched.
std::string patchedWav(const TempFolder& dir, size_t offset, uint32_t value, size_t keep) {
    // 1000 stereo frames of 16 bits are 4000 bytes, 4044 with the header: keep = 44 leaves the
    // header alone, keep = 4044 the whole file. Offset 16 is the size of the format chunk and
    // offset 40 that of the data.
    writeWav(dir.file("in.wav"), WavParams{.frames = 1000});
    std::string bytes = readBytes(dir.file("in.wav"));
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    writeBytes(dir.file("in.wav"), bytes.substr(0, keep));
    return dir.file("in.wav");
}

// A malformed RF64 header, found by fuzzing, on which libsndfile 1.2.0 loops for ever.
const char* const kEndlessRf64Header =
    "52463634ffffffff57415645647336341c0000003a8a000000000000d0890000000000007422000000000000"
    "00000000666d7420100000000100020044ac000010b10200040010004c4953541affffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "efffffffffffffffffffffffffffffffffffffffffff000000494e464f495346540e0000004c6176663539ae"
    "32372e3130300064617461ffffffff00000000b500b50069011d0232372e3130300064617461d4ad3f000000"
    "c0c0d4ad3f65061e0600";

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// One failing run: what is at the two paths beforehand and the line expected. The reason is
// preceded by the input's path, or by the output's when reasonNamesOutput is set.
struct BadCase {
    const char* name;
    bool decode;
    // Makes the input in dir and returns its path.
    std::function<std::string(const TempFolder&)> input;
    const char* outputName;  // inside dir; "none/out" for a missing folder
    bool outputIsFolder;
    bool reasonNamesOutput;
    const char* reason;
    // The header watchdog's processor-time limit for this run, when not the codec's default.
    const char* headerLimitMs = nullptr;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class BadInput : public ::testing::TestWithParam<BadCase> {};

// Sets up one of three situations at the output path: a folder, an older file, or, when outputName
// has a slash, a parent folder that does not exist. After the run that situation has to be the
// same, whatever was wrong.
TEST_P(BadInput, ExitsOneWithOneLineAndLeavesTheOutputPathAsItWas) {
    const BadCase& c = GetParam();
    TempFolder dir;
    std::string input = c.input(dir);
    std::string output = dir.file(c.outputName);
    if (c.outputIsFolder) {
        ASSERT_EQ(mkdir(output.c_str(), 0755), 0);
    } else if (std::string(c.outputName).find('/') == std::string::npos) {
        writeBytes(output, kOlder);
    }
    // Listed after the input and the old output are in place, so a difference comes from the
    // codec's run, such as a temporary file left behind.
    auto before = dir.names();
    // env sets the limit for this run alone, without changing the test process, and then becomes
    // the codec, so the exit status is the codec's.
    std::vector<std::string> argv{"env"};
    if (c.headerLimitMs != nullptr) {
        argv.push_back(std::string("TEMBREL_CODEC_HEADER_LIMIT_MS=") + c.headerLimitMs);
    }
    argv.push_back(CODEC_PATH);
    if (c.decode) {
        argv.insert(argv.end(), {"--decode", input, output});
    } else {
        argv.insert(argv.end(), {"-q", "2", "-b", "128", input, output});
    }
    RunResult result = run(argv);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "codec: " + (c.reasonNamesOutput ? output : input) + ": " + c.reason + "\n");
    EXPECT_EQ(dir.names(), before);
    struct stat st {};
    if (c.outputIsFolder) {
        EXPECT_TRUE(stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    } else if (std::string(c.outputName).find('/') == std::string::npos) {
        EXPECT_EQ(readBytes(output), kOlder);
    }
}

// The low bytes of value, lowest first: le(44100, 4) is 44 AC 00 00.
std::string le(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    return out;
}

// A second of lame's MP3 in a WAV of format 0x55 (MPEG Layer III), as other encoders write it.
std::string wavHoldingMp3(const TempFolder& dir) {
    std::string mp3 = readBytes(lameMp3(dir, "src.mp3"));
    unlink(dir.file("src.mp3").c_str());
    // The common format fields come first: tag, channels, rate, 16000 bytes per second for 128
    // kbit/s, block alignment and bits per sample. Then 12 counts the extension that follows, 2 +
    // 4 + 2 + 2 + 2 bytes, so a change there has to change it too.
    std::string format = le(0x55, 2) + le(2, 2) + le(44100, 4) + le(16000, 4) + le(1, 2) +
                         le(0, 2) + le(12, 2) + le(1, 2) + le(2, 4) + le(418, 2) + le(1, 2) +
                         le(1393, 2);
    std::string body = "WAVEfmt " + le(static_cast<uint32_t>(format.size()), 4) + format + "fact" +
                       le(4, 4) + le(44100, 4) + "data" + le(static_cast<uint32_t>(mp3.size()), 4) +
                       mp3;
    writeBytes(dir.file("in.wav"), "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body);
    return dir.file("in.wav");
}

std::string emptyFile(const TempFolder& dir, const std::string& name) {
    writeBytes(dir.file(name), "");
    return dir.file(name);
}
std::string junkFile(const TempFolder& dir, const std::string& name) {
    // The fixed seed makes the same junk in each run, so a chance match with an MPEG frame header
    // cannot come and go.
    writeBytes(dir.file(name), randomBytes(50000, 99));
    return dir.file(name);
}
std::string tone(const TempFolder& dir, const std::string& name) {
    writeWav(dir.file(name), WavParams{.frames = 22050});
    return dir.file(name);
}

// The flags in a row are decode, then outputIsFolder and reasonNamesOutput after the output's
// name. The expected texts are the codec's exact messages, so a reworded message has to be changed
// here as well.
INSTANTIATE_TEST_SUITE_P(
    Codec, BadInput,
    ::testing::Values(
        BadCase{"EmptyMp3", true, [](auto& d) { return emptyFile(d, "in.mp3"); }, "out.wav", false,
                false, "empty file, not an MP3"},
        BadCase{"EmptyWav", false, [](auto& d) { return emptyFile(d, "in.wav"); }, "out.mp3", false,
                false, "empty file, not a WAV"},
        BadCase{"JunkMp3", true, [](auto& d) { return junkFile(d, "in.mp3"); }, "out.wav", false,
                false, "not an MP3 file (no MPEG audio frames)"},
        BadCase{"JunkWav", false, [](auto& d) { return junkFile(d, "in.wav"); }, "out.mp3", false,
                false, "not a WAV file"},
        BadCase{"Mp3NamedWav", false, [](auto& d) { return lameMp3(d, "in.wav"); }, "out.mp3",
                false, false,
                "not a WAV file but an MP3 (encoding MP3 again would only lose quality)"},
        BadCase{"WavHoldingMp3", false, wavHoldingMp3, "out.mp3", false, false,
                "a WAV file holding MP3, not PCM (encoding MP3 again would only lose quality)"},
        BadCase{"WavNamedMp3", true, [](auto& d) { return tone(d, "in.mp3"); }, "out.wav", false,
                false, "not an MP3 file (no MPEG audio frames)"},
        // Header only, its data chunk claiming nearly 4 GiB.
        BadCase{"WavWithHugeDataSize", false,
                [](auto& d) { return patchedWav(d, 40, 0xFFFFFFF0u, 44); }, "out.mp3", false, false,
                "no audio"},
        BadCase{"WavWithLyingFormatSize", false,
                [](auto& d) { return patchedWav(d, 16, 0x7FFFFFF0u, 4044); }, "out.mp3", false,
                false, "not a WAV file"},
        BadCase{"WavHeaderThatNeverEnds", false,
                [](auto& d) {
                    // This row ends with a limit of 300 ms of processor time; a loop in the header
                    // reader burns through it quickly, and the codec then has to report the header
                    // instead of hanging.
                    writeBytes(d.file("in.wav"), fromHex(kEndlessRf64Header));
                    return d.file("in.wav");
                },
                "out.mp3", false, false, "not a WAV file (its header cannot be read)", "300"},
        BadCase{"MissingInput", true, [](auto& d) { return d.file("nothing.mp3"); }, "out.wav",
                false, false, "no such file"},
        BadCase{"MissingOutputFolder", false, [](auto& d) { return tone(d, "in.wav"); },
                "none/out.mp3", false, true, "output folder does not exist"},
        BadCase{"OutputPathIsAFolder", false, [](auto& d) { return tone(d, "in.wav"); }, "out.mp3",
                true, true, "output path is a folder"},
        BadCase{"InputIsAFolder", true,
                [](auto& d) {
                    mkdir(d.file("in.mp3").c_str(), 0755);
                    return d.file("in.mp3");
                },
                "out.wav", false, false, "is a folder, not a file"}),
    [](const auto& info) { return std::string(info.param.name); });

// Having unshare installed is not enough, as making a mount namespace takes privileges; running
// true in one shows whether it works. A mount inside may still be refused, hence the separate
// status 99.
bool canUseMountNamespace() {
    return haveTool("unshare") && run({"unshare", "-m", "true"}).exitCode == 0;
}

// Runs the codec inside a private mount namespace after the given mount commands.
RunResult codecAfterMount(const std::string& mounts, const std::vector<std::string>& args,
                          const std::string& folderToList) {
    // The script sees the codec as $0 and its arguments as $@, quoted so that spaces survive. The
    // folder is listed from inside, since the mount is gone once the shell ends, and rc keeps the
    // codec's status from being replaced by that of ls. The listing becomes the result's out, so
    // the tests also rely on the codec printing nothing there.
    std::string script =
        mounts + " || exit 99; \"$0\" \"$@\"; rc=$?; ls -A '" + folderToList + "'; exit $rc";
    std::vector<std::string> argv{"unshare", "-m", "sh", "-c", script, CODEC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

TEST(OutputFolder, ReadOnlyFolderFailsAndKeepsTheOlderFile) {
    TempFolder dir;
    std::string input = tone(dir, "in.wav");
    ASSERT_EQ(mkdir(dir.file("ro").c_str(), 0755), 0);
    std::string output = dir.file("ro/out.mp3");
    writeBytes(output, kOlder);
    RunResult result;
    // Permission bits do not stop root, so a read-only mount is tried first and chmod serves
    // ordinary users.
    if (canUseMountNamespace()) {
        std::string ro = dir.file("ro");
        // Binding the folder onto itself makes it a mount of its own, which can then be turned
        // read-only without affecting the rest.
        result = codecAfterMount("mount --bind '" + ro + "' '" + ro +
                                     "' && mount -o remount,bind,ro '" + ro + "' '" + ro + "'",
                                 {"-q", "2", "-b", "128", input, output}, ro);
        if (result.exitCode == 99) {
            GTEST_SKIP() << "no read-only bind mount allowed here: " << result.err;
        }
        EXPECT_EQ(result.out, "out.mp3\n");
    } else if (geteuid() != 0) {
        chmod(dir.file("ro").c_str(), 0555);
        result = runCodec({"-q", "2", "-b", "128", input, output});
        // Write permission is restored before the checks, as a file in the folder could not be
        // deleted without it.
        chmod(dir.file("ro").c_str(), 0755);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.wav", "ro"}));
    } else {
        GTEST_SKIP() << "running as root without mount namespaces: permission bits would not "
                        "stop the write, and no read-only mount can be made";
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "codec: " + output + ": output folder is not writable\n");
    EXPECT_EQ(readBytes(output), kOlder);
}

struct DiskFullCase {
    const char* name;
    bool decode;
    sf_count_t frames = 44100 * 4;  // of the WAV to encode
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const DiskFullCase& c, std::ostream* os) {
    *os << c.name;
}

class DiskFull : public ::testing::TestWithParam<DiskFullCase> {};

TEST_P(DiskFull, FailsAndLeavesNothingBehind) {
    if (!canUseMountNamespace()) {
        GTEST_SKIP() << "no mount namespace here, so no small tmpfs to fill";
    }
    TempFolder dir;
    // The WAV branch is a comma expression: it writes the file, then yields its path. The full
    // outputs would be far over 64 KiB: three seconds decoded are 529200 bytes, and four encoded
    // at 320 kbit/s are 160000.
    std::string input =
        GetParam().decode
            ? lameMp3(dir, "in.mp3", 44100 * 3)
            : (writeWav(dir.file("in.wav"), {.frames = GetParam().frames}), dir.file("in.wav"));
    std::string small = dir.file("small");
    ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
    std::string output = small + "/out";
    std::vector<std::string> args =
        GetParam().decode ? std::vector<std::string>{"--decode", input, output}
                          : std::vector<std::string>{"-q", "2", "-b", "320", input, output};
    RunResult result =
        codecAfterMount("mount -t tmpfs -o size=64k tmpfs '" + small + "'", args, small);
    if (result.exitCode == 99) {
        GTEST_SKIP() << "no tmpfs mount allowed here: " << result.err;
    }
    EXPECT_EQ(result.exitCode, kCodecExitDiskFull);
    EXPECT_EQ(result.err, "codec: " + output + ": disk full\n");
    // out is the listing of the tmpfs: empty means that no partial output was left there.
    EXPECT_EQ(result.out, "") << "left in the full folder";
}

INSTANTIATE_TEST_SUITE_P(
    Codec, DiskFull,
    ::testing::Values(DiskFullCase{"Decode", true}, DiskFullCase{"Encode", false},
                      // Long enough to be encoded in segments.
                      DiskFullCase{"LongEncode", false,
                                   sf_count_t{2 * 1152} * segmentLayout({}).segmentFrames + 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO gets the output as it is made: nothing is staged in TMPDIR, so a full one is no matter.
TEST(FullTmpdir, DoesNotStopOutputIntoAFifo) {
    if (!canUseMountNamespace()) {
        GTEST_SKIP() << "no mount namespace here, so no small tmpfs to fill";
    }
    TempFolder dir;
    std::string input = lameMp3(dir, "in.mp3", 44100 * 3);
    std::string small = dir.file("small");
    ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
    std::string fifo = dir.file("out.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    RunResult result;
    {
        // The reader exists before the codec starts, since opening a FIFO for writing waits for a
        // reader. It copies to a file outside the tmpfs.
        FifoReader reader(fifo, dir.file("got.wav"));
        std::string script = "mount -t tmpfs -o size=64k tmpfs '" + small +
                             "' || exit 99; TMPDIR='" + small + "' exec \"$0\" \"$@\"";
        result = run({"unshare", "-m", "sh", "-c", script, CODEC_PATH, "--decode", input, fifo});
        // Waits until the rest is copied, as got.wav is read below. Where the mount failed and no
        // writer came, this is also what ends the reader.
        reader.finish();
    }
    if (result.exitCode == 99) {
        GTEST_SKIP() << "no tmpfs mount allowed here: " << result.err;
    }
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Three seconds of stereo: some 500 KiB went through, far more than the tmpfs holds.
    EXPECT_GT(readBytes(dir.file("got.wav")).size(), 3U * 44100 * 4);
}

// The header watchdog's alarm is a signal; once the header is read, a SIGALRM from outside is
// one like any other and ends the process as by default, not with the header's failure.
TEST(HeaderWatchdog, LeavesSigalrmToItsDefaultOnceTheHeaderIsRead) {
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 44100 * 60});
    std::string fifo = dir.file("out.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // run() returns only after the child has ended, but here the pid is needed while it works, so
    // the codec is spawned directly.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, dir.file("err").c_str(), O_WRONLY | O_CREAT,
                                     0600);
    std::string codec = CODEC_PATH;
    std::string input = dir.file("in.wav");
    std::string q = "-q", quality = "7", b = "-b", bitrate = "128";
    std::vector<char*> argv{codec.data(),   q.data(),     quality.data(), b.data(),
                            bitrate.data(), input.data(), fifo.data(),    nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, codec.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The first bytes of MP3 come only after the header has been read; a minute of audio is
    // more than the pipe holds, so the codec is still at work when the signal comes. Its end
    // (a failure) shows on its pidfd.
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(fd, 0);
    ASSERT_GE(exited, 0);
    // The codec may fail before it opens the FIFO, and then no data would come and the poll
    // without a timeout would hang; the pidfd wakes it up in that case. The read after it then
    // gets 0 bytes, and the assertion shows the codec's message.
    pollfd waits[2] = {{fd, POLLIN, 0}, {exited, POLLIN, 0}};
    while (poll(waits, 2, -1) < 0 && errno == EINTR) {
    }
    close(exited);
    char first[16];
    ASSERT_GT(read(fd, first, sizeof first), 0) << readBytes(dir.file("err"));
    kill(pid, SIGALRM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The reading end stays open until the codec is gone; closed earlier, it could end the codec
    // by SIGPIPE instead of SIGALRM.
    close(fd);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        << "status " << status << ": " << readBytes(dir.file("err"));
}

TEST(Truncated, AnMp3CutInAFrameDecodesWhatItHoldsAndWarns) {
    TempFolder dir;
    std::string whole = readBytes(lameMp3(dir, "whole.mp3", 44100 * 2));
    // Sixty per cent of two seconds is 52920 frames; the check below allows 3456 either way for
    // delay and for what the broken frame loses.
    writeBytes(dir.file("cut.mp3"), whole.substr(0, whole.size() * 6 / 10 + 17));
    RunResult result = runCodec({"--decode", dir.file("cut.mp3"), dir.file("out.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.rfind("codec: " + dir.file("cut.mp3") + ": warning: ", 0), 0u)
        << result.err;
    EXPECT_NEAR(static_cast<double>(readAudio(dir.file("out.wav")).frames()), 44100 * 2 * 0.6,
                3 * 1152);
}

// A name with control characters in it still gives one line per failure or warning.

struct ControlNameCase {
    const char* name;
    const char* fileName;
    const char* shown;
};

void PrintTo(const ControlNameCase& c, std::ostream* os) {
    *os << c.name;
}

class ControlCharacters : public ::testing::TestWithParam<ControlNameCase> {};

// Provokes one failure and one warning, because both print the path. A raw newline in it would
// split the message in two, and an escape sequence could act on the terminal.
TEST_P(ControlCharacters, AreShownEscapedOnOneLine) {
    const ControlNameCase& c = GetParam();
    TempFolder dir;
    // A failure: no such input. A warning: an MP3 cut inside a frame.
    std::string missing = dir.file(std::string("missing") + c.fileName);
    RunResult result = runCodec({"--decode", missing, dir.file("out.wav")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "codec: " + dir.file(std::string("missing") + c.shown) + ": no such file\n");

    std::string cut = dir.file(std::string("cut") + c.fileName);
    std::string whole = readBytes(lameMp3(dir, "whole.mp3"));
    // A frame at 128 kbit/s and 44100 Hz is 417 or 418 bytes, so taking 100 off the end cuts into
    // the last one.
    writeBytes(cut, whole.substr(0, whole.size() - 100));
    result = runCodec({"--decode", cut, dir.file("out.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string prefix = "codec: " + dir.file(std::string("cut") + c.shown) + ": warning: ";
    EXPECT_EQ(result.err.rfind(prefix, 0), 0U) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Codec, ControlCharacters,
    ::testing::Values(ControlNameCase{"Newline", "\nx.mp3", "\\nx.mp3"},
                      ControlNameCase{"CarriageReturnAndTab", "\r\tx.mp3", "\\r\\tx.mp3"},
                      ControlNameCase{"Escape", "\x1b[2Jx.mp3", "\\x1b[2Jx.mp3"},
                      ControlNameCase{"Utf8StaysAsItIs", "\xc3\xa9t\xc3\xa9.mp3",
                                      "\xc3\xa9t\xc3\xa9.mp3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Truncated, AWavWithAShortDataChunkEncodesWhatItHoldsAndWarns) {
    TempFolder dir;
    writeWav(dir.file("whole.wav"), WavParams{.frames = 44100});
    std::string whole = readBytes(dir.file("whole.wav"));
    // The kept part is 44 + 20000 * 4 = 80044 bytes, four to a stereo frame of 16 bits, while the
    // header still promises 44100 frames.
    const size_t header = 44;
    const size_t kept = 20000;
    writeBytes(dir.file("cut.wav"), whole.substr(0, header + kept * 4));
    RunResult result = runCodec({"-q", "2", "-b", "128", dir.file("cut.wav"), dir.file("out.mp3")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.rfind("codec: " + dir.file("cut.wav") + ": warning: ", 0), 0u)
        << result.err;
    ASSERT_EQ(run({"mpg123", "-q", "-w", dir.file("back.wav"), dir.file("out.mp3")}).exitCode, 0);
    EXPECT_EQ(readAudio(dir.file("back.wav")).frames(), static_cast<sf_count_t>(kept));
}

}  // namespace
}  // namespace tembrel::test
