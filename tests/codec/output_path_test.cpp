#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "tests/codec/codec_support.h"

namespace tembrel::test {
namespace {

const std::string kOlder = "an older file that must survive";

bool isRoot() {
    return geteuid() == 0;
}

// Frames that mpg123 decodes from the file; 0 when it is no MP3.
sf_count_t mp3Frames(const TempFolder& dir, const std::string& path) {
    std::string back = dir.file("back.wav");
    if (run({"mpg123", "-q", "-w", back, path}).exitCode != 0) {
        return 0;
    }
    sf_count_t frames = readAudio(back).frames();
    unlink(back.c_str());
    return frames;
}

std::string linkText(const std::string& path) {
    char text[4096] = {};
    ssize_t n = readlink(path.c_str(), text, sizeof text - 1);
    return n < 0 ? std::string() : std::string(text, static_cast<size_t>(n));
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

// What a regular file holds, through links; nothing for anything else.
std::string contentOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? readBytes(path) : std::string();
}

// Root may write anything, so a refusal by permission bits is shown by a user without rights.
RunResult runCodecWithoutPrivileges(const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    if (isRoot()) {
        argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    argv.push_back(CODEC_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

struct PathCase {
    const char* name;
    bool needsRoot;
    // Makes what stands at the output path, in dir; returns the output path.
    std::function<std::string(const TempFolder&)> prepare;
    bool withoutPrivileges;
    // Empty for a success; the text after "codec: <output path>: " otherwise.
    std::function<std::string(const TempFolder&)> reason;
    // After a success: what must hold of the output.
    std::function<void(const TempFolder&, const std::string& output)> check;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class OutputPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(OutputPath, KeepsWhatStandsThereOrRefusesWithoutChangingIt) {
    const PathCase& c = GetParam();
    if (c.needsRoot && !isRoot()) {
        GTEST_SKIP() << "needs root";
    }
    TempFolder dir;
    // The user without rights must reach the input and the folders.
    chmod(dir.path().c_str(), 0755);
    writeWav(dir.file("in.wav"), WavParams{.frames = 22050});
    chmod(dir.file("in.wav").c_str(), 0644);
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    std::string output = c.prepare(dir);
    std::vector<std::string> args{"-q", "7", "-b", "128", dir.file("in.wav"), output};
    std::string expected = c.reason ? c.reason(dir) : std::string();
    if (expected.empty()) {
        // A FIFO wants a reader on its other end while the codec writes.
        std::optional<FifoReader> reader;
        if (S_ISFIFO(statOf(output).st_mode)) {
            reader.emplace(output, dir.file("from-fifo.mp3"));
        }
        RunResult result = c.withoutPrivileges ? runCodecWithoutPrivileges(args) : runCodec(args);
        if (reader) {
            reader->finish();
        }
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        c.check(dir, output);
        return;
    }
    std::string older = contentOf(output);
    auto names = dir.names();
    RunResult result = c.withoutPrivileges ? runCodecWithoutPrivileges(args) : runCodec(args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "codec: " + output + ": " + expected + "\n");
    EXPECT_EQ(dir.names(), names);
    EXPECT_EQ(contentOf(output), older);
}

std::string older(const TempFolder& dir, const std::string& name, mode_t mode) {
    writeBytes(dir.file(name), kOlder);
    chmod(dir.file(name).c_str(), mode);
    return dir.file(name);
}

void expectOnlyMp3At(const TempFolder& dir, const std::string& path) {
    EXPECT_TRUE(S_ISREG(statOf(path).st_mode));
    EXPECT_NEAR(static_cast<double>(mp3Frames(dir, path)), 22050, 1152);
}

void expectModeOwnerGroup(const std::string& path, mode_t mode, uid_t owner, gid_t group) {
    struct stat st = statOf(path);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
}

INSTANTIATE_TEST_SUITE_P(
    Codec, OutputPath,
    ::testing::Values(
        PathCase{"LinkToAFileInAnotherFolder", false,
                 [](auto& d) {
                     older(d, "sub/real.mp3", 0644);
                     EXPECT_EQ(symlink("sub/real.mp3", d.file("out.mp3").c_str()), 0);
                     return d.file("out.mp3");
                 },
                 false, nullptr,
                 [](auto& d, auto& out) {
                     EXPECT_EQ(linkText(out), "sub/real.mp3");
                     expectOnlyMp3At(d, d.file("sub/real.mp3"));
                     EXPECT_EQ(d.names(), (std::vector<std::string>{"in.wav", "out.mp3", "sub"}));
                 }},
        PathCase{"LinkToALinkToAMissingFile", false,
                 [](auto& d) {
                     EXPECT_EQ(symlink(d.file("sub/new.mp3").c_str(), d.file("sub/link").c_str()),
                               0);
                     EXPECT_EQ(symlink("sub/link", d.file("out.mp3").c_str()), 0);
                     return d.file("out.mp3");
                 },
                 false, nullptr,
                 [](auto& d, auto& out) {
                     EXPECT_EQ(linkText(out), "sub/link");
                     EXPECT_EQ(linkText(d.file("sub/link")), d.file("sub/new.mp3"));
                     expectOnlyMp3At(d, d.file("sub/new.mp3"));
                 }},
        PathCase{"LinkToAFolder", false,
                 [](auto& d) {
                     EXPECT_EQ(symlink("sub", d.file("out.mp3").c_str()), 0);
                     return d.file("out.mp3");
                 },
                 false, [](auto&) { return std::string("output path is a folder"); }, nullptr},
        PathCase{"Fifo", false,
                 [](auto& d) {
                     mkfifo(d.file("out.mp3").c_str(), 0644);
                     return d.file("out.mp3");
                 },
                 false, nullptr,
                 [](auto& d, auto& out) {
                     EXPECT_TRUE(S_ISFIFO(statOf(out).st_mode));
                     // A stream: no info frame, so LAME's delay and padding stay.
                     sf_count_t frames = mp3Frames(d, d.file("from-fifo.mp3"));
                     EXPECT_GE(frames, 22050);
                     EXPECT_LE(frames, 22050 + 2 * 1152);
                 }},
        // A node of the null device of our own, so that nothing outside the test is at stake.
        PathCase{"Device", true,
                 [](auto& d) {
                     mknod(d.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3));
                     return d.file("null");
                 },
                 false, nullptr,
                 [](auto& d, auto& out) {
                     struct stat st = statOf(out);
                     EXPECT_TRUE(S_ISCHR(st.st_mode));
                     EXPECT_EQ(st.st_rdev, makedev(1, 3));
                     EXPECT_EQ(d.names(), (std::vector<std::string>{"in.wav", "null", "sub"}));
                 }},
        PathCase{"Socket", false,
                 [](auto& d) {
                     int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                     sockaddr_un address{};
                     address.sun_family = AF_UNIX;
                     std::string path = d.file("out.mp3");
                     path.copy(address.sun_path, sizeof address.sun_path - 1);
                     bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
                     close(fd);
                     return path;
                 },
                 false,
                 [](auto&) { return std::string("cannot write: the output path is a socket"); },
                 nullptr},
        PathCase{"PrivateFile", false, [](auto& d) { return older(d, "out.mp3", 0600); }, false,
                 nullptr,
                 [](auto& d, auto& out) {
                     expectOnlyMp3At(d, out);
                     expectModeOwnerGroup(out, 0600, geteuid(), getegid());
                 }},
        PathCase{"FileOfAnotherOwner", true,
                 [](auto& d) {
                     std::string path = older(d, "out.mp3", 0640);
                     EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
                     return path;
                 },
                 false, nullptr,
                 [](auto& d, auto& out) {
                     expectOnlyMp3At(d, out);
                     expectModeOwnerGroup(out, 0640, 65534, 65534);
                 }},
        PathCase{"ReadOnlyFile", false, [](auto& d) { return older(d, "out.mp3", 0444); }, true,
                 [](auto&) { return std::string("cannot write: Permission denied"); }, nullptr},
        PathCase{"WritableFileInAFolderWithoutNewFiles", false,
                 [](auto& d) {
                     std::string path = older(d, "sub/out.mp3", 0666);
                     chmod(d.file("sub").c_str(), 0555);
                     return path;
                 },
                 true,
                 [](auto& d) {
                     return "cannot replace the file: the folder " + d.file("sub") +
                            " does not allow new files";
                 },
                 nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A replaced file keeps who may do what with it beyond its mode: its access control list and
// the user's extended attributes. A hard link to it keeps the older content.
TEST(ReplacedFile, KeepsItsAccessControlListAndUserAttributesAndSplitsHardLinks) {
    if (!haveTool("setfacl") || !haveTool("getfacl")) {
        GTEST_SKIP() << "setfacl and getfacl (package acl) are not installed";
    }
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 22050});
    std::string output = older(dir, "out.mp3", 0640);
    ASSERT_EQ(link(output.c_str(), dir.file("hard.mp3").c_str()), 0);
    // A named user who may write, and a group that may only read.
    if (run({"setfacl", "-m", "u:nobody:rw-,g::r--", output}).exitCode != 0) {
        GTEST_SKIP() << "the file system of the test folder has no access control lists";
    }
    const std::string value = "kept";
    if (setxattr(output.c_str(), "user.note", value.data(), value.size(), 0) != 0) {
        GTEST_SKIP() << "the file system of the test folder has no user attributes";
    }
    RunResult before = run({"getfacl", "-c", "-n", output});
    ASSERT_NE(before.out.find("user:65534:rw-"), std::string::npos) << before.out;

    RunResult result = runCodec({"-q", "7", "-b", "128", dir.file("in.wav"), output});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    expectOnlyMp3At(dir, output);
    EXPECT_EQ(run({"getfacl", "-c", "-n", output}).out, before.out);
    char kept[16] = {};
    EXPECT_EQ(getxattr(output.c_str(), "user.note", kept, sizeof kept),
              static_cast<ssize_t>(value.size()));
    EXPECT_EQ(std::string(kept), value);
    EXPECT_EQ(readBytes(dir.file("hard.mp3")), kOlder);
}

// A pipe at the output path (/dev/stdout or /proc/self/fd/1 of a codec in a pipeline) gets the
// output as it is made; a reader that goes away ends the codec with one line.

struct StreamCase {
    const char* name;
    bool decode;
    const char* output;
    const char* reader;  // the other end of the pipe, a shell command
    int exitCode;
    const char* error;  // stderr expected
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamedOutput : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamedOutput, GoesIntoThePipe) {
    const StreamCase& c = GetParam();
    TempFolder dir;
    // Ten seconds: more MP3 than a pipe holds, so that a reader's going away is felt.
    const sf_count_t length = 10 * 44100;
    writeWav(dir.file("in.wav"), WavParams{.frames = length});
    std::string input = dir.file("in.wav");
    if (c.decode) {
        ASSERT_EQ(run({"lame", "--quiet", "-b", "128", input, dir.file("in.mp3")}).exitCode, 0);
        input = dir.file("in.mp3");
    }
    std::vector<std::string> args{
        "bash", "-c", std::string("\"$0\" \"$@\" | ") + c.reader + "; exit ${PIPESTATUS[0]}",
        CODEC_PATH};
    if (c.decode) {
        args.insert(args.end(), {"--decode", input, c.output});
    } else {
        args.insert(args.end(), {"-q", "7", "-b", "128", input, c.output});
    }
    RunResult result = run(args);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, c.error);
    if (c.exitCode != 0) {
        return;
    }
    writeBytes(dir.file("streamed"), result.out);
    if (c.decode) {
        // The file's own decode, but for the sizes, which a stream leaves unknown.
        ASSERT_EQ(runCodec({"--decode", input, dir.file("file.wav")}).exitCode, 0);
        std::string expected = readBytes(dir.file("file.wav"));
        ASSERT_GT(expected.size(), 44U);
        expected.replace(4, 4, std::string(4, '\xff'));
        expected.replace(40, 4, std::string(4, '\xff'));
        EXPECT_TRUE(result.out == expected);
    } else {
        // No info frame can be written back into a stream: the decoder keeps LAME's delay and
        // padding, less than two frames.
        sf_count_t frames = mp3Frames(dir, dir.file("streamed"));
        EXPECT_GE(frames, length);
        EXPECT_LE(frames, length + 2 * 1152);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codec, StreamedOutput,
    ::testing::Values(StreamCase{"DecodeIntoDevStdout", true, "/dev/stdout", "cat", 0, ""},
                      StreamCase{"DecodeIntoProcSelfFd1", true, "/proc/self/fd/1", "cat", 0, ""},
                      StreamCase{"EncodeIntoDevStdout", false, "/dev/stdout", "cat", 0, ""},
                      StreamCase{"DecodeReaderGoesAway", true, "/dev/stdout",
                                 "head -c 100 >/dev/null", 1,
                                 "codec: /dev/stdout: the reader of the pipe went away\n"},
                      StreamCase{"EncodeReaderGoesAway", false, "/dev/stdout",
                                 "head -c 100 >/dev/null", 1,
                                 "codec: /dev/stdout: the reader of the pipe went away\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every output path the system takes works, up to PATH_MAX - 1 bytes, although the temporary
// beside it in the same folder has a longer path.

struct LongPathCase {
    const char* name;
    size_t length;  // of the output path, in bytes
    bool decode;
    bool replaces;  // an older file stands there
};

void PrintTo(const LongPathCase& c, std::ostream* os) {
    *os << c.name;
}

class LongOutputPath : public ::testing::TestWithParam<LongPathCase> {};

TEST_P(LongOutputPath, IsWritten) {
    const LongPathCase& c = GetParam();
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 22050});
    std::string input = dir.file("in.wav");
    if (c.decode) {
        ASSERT_EQ(run({"lame", "--quiet", "-b", "128", input, dir.file("in.mp3")}).exitCode, 0);
        input = dir.file("in.mp3");
    }
    // Folders of 200-byte names, then a file name that makes up the length.
    std::string folder = dir.path();
    while (folder.size() + 1 + 200 + 1 + 40 < c.length) {
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder.size();
    }
    std::string output = folder + "/" + std::string(c.length - folder.size() - 1, 'n');
    ASSERT_EQ(output.size(), c.length);
    if (c.replaces) {
        writeBytes(output, kOlder);
    }
    std::vector<std::string> args{"-q", "7", "-b", "128", input, output};
    if (c.decode) {
        args = {"--decode", input, output};
    }
    RunResult result = runCodec(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    if (c.decode) {
        // libsndfile keeps names in a buffer shorter than this path: a copy is read.
        writeBytes(dir.file("copy.wav"), readBytes(output));
        EXPECT_EQ(readAudio(dir.file("copy.wav")).frames(), 22050);
    } else {
        expectOnlyMp3At(dir, output);
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left.size(), 1U) << "a temporary is left";
}

INSTANTIATE_TEST_SUITE_P(Codec, LongOutputPath,
                         ::testing::Values(LongPathCase{"Encode4095Bytes", 4095, false, false},
                                           LongPathCase{"Decode4095Bytes", 4095, true, false},
                                           LongPathCase{"Replace4095Bytes", 4095, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
    const char* name;
    bool decode;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FileSizeLimit, FailsTheWriteAndLeavesNothing) {
    TempFolder dir;
    writeWav(dir.file("in.wav"), WavParams{.frames = 44100 * 3});
    std::string input = dir.file("in.wav");
    if (GetParam().decode) {
        ASSERT_EQ(run({"lame", "--quiet", "-b", "128", input, dir.file("in.mp3")}).exitCode, 0);
        input = dir.file("in.mp3");
    }
    std::string output = older(dir, "out", 0644);
    auto names = dir.names();
    // 64 blocks of 512 bytes in dash, of 1024 in bash: less than either output.
    std::vector<std::string> argv{"sh", "-c", "ulimit -f 64 && exec \"$0\" \"$@\"", CODEC_PATH};
    if (GetParam().decode) {
        argv.insert(argv.end(), {"--decode", input, output});
    } else {
        argv.insert(argv.end(), {"-q", "7", "-b", "320", input, output});
    }
    RunResult result = run(argv);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "codec: " + output + ": the file is too large for this system's limit\n");
    EXPECT_EQ(dir.names(), names);
    EXPECT_EQ(readBytes(output), kOlder);
}

INSTANTIATE_TEST_SUITE_P(Codec, FileSizeLimit,
                         ::testing::Values(LimitCase{"Decode", true}, LimitCase{"Encode", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// FUSE file systems such as bindfs have no unnamed files, so the temporary file has a name there
// and a killed codec leaves it. A later run into the folder removes it, but not the one of a
// codec still at work.
TEST(NamedTemporary, ALaterRunRemovesTheOneOfAKilledCodecAndKeepsTheOneOfARunningCodec) {
    if (!isRoot() || !haveTool("bindfs") || !haveTool("unshare")) {
        GTEST_SKIP() << "needs root, bindfs and unshare for a private FUSE mount";
    }
    TempFolder dir;
    writeWav(dir.file("long.wav"), WavParams{.frames = 44100 * 15});
    writeWav(dir.file("short.wav"), WavParams{.frames = 4410});
    mkdir(dir.file("real").c_str(), 0755);
    mkdir(dir.file("fuse").c_str(), 0755);
    std::string fuse = dir.file("fuse");
    // Each step prints what the folder then holds: temporary names as "temp".
    std::string script = R"(
        codec=$0 dir=$1 fuse=$dir/fuse
        bindfs "$dir/real" "$fuse" || exit 99
        show() { echo "$1:" $(ls -A "$fuse" | sed 's/^\.codec-.*/temp/'); }
        waittemp() {  # PID: until its own temporary stands there, or it has ended
            until ls -A "$fuse" | grep -q "^\.codec-$1-" || ! kill -0 "$1" 2>/dev/null; do
                sleep 0.002
            done
        }
        "$codec" -q 0 -b 128 "$dir/long.wav" "$fuse/killed.mp3" & killed=$!
        waittemp $killed; kill -KILL $killed; wait $killed
        show killed
        "$codec" -q 0 -b 128 "$dir/long.wav" "$fuse/running.mp3" & running=$!
        # Stopped, it stays alive for as long as the later run takes, however fast it encodes.
        waittemp $running; kill -STOP $running
        "$codec" -q 7 -b 128 "$dir/short.wav" "$fuse/later.mp3"; echo "later $?"
        show later
        kill -CONT $running
        wait $running; echo "running $?"
        show end
        fusermount -u "$fuse"
    )";
    RunResult result = run({"unshare", "-m", "sh", "-c", script, CODEC_PATH, dir.path()});
    if (result.exitCode == 99) {
        GTEST_SKIP() << "no FUSE mount here: " << result.err;
    }
    EXPECT_EQ(result.out,
              "killed: temp\n"
              "later 0\n"
              "later: temp later.mp3\n"
              "running 0\n"
              "end: later.mp3 running.mp3\n")
        << result.err;
    EXPECT_NEAR(static_cast<double>(mp3Frames(dir, dir.file("real/running.mp3"))), 44100 * 15,
                1152);
}

}  // namespace
}  // namespace tembrel::test
