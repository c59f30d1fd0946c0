/*
 * Pins down what the call builders produce: the command line, the argument list and the path
 * written to. codecCommandLine and codecArguments render the same call in two ways, so both are
 * compared for one call. The two step builders belong together through the temporary's name, since
 * the encoder reads what the decoder wrote. The program and output folders passed in here already
 * end with a separator.
 */
#include "conversion/codec_calls.h"

#include <gtest/gtest.h>

namespace tembrel {
namespace {

using Args = std::vector<std::string>;

TEST(CodecCalls, WindowsCommandLinesOfTheFourCalls) {
    const PathStyle style = PathStyle::windows();
    const std::string prog = "C:\\Apps\\Sound\\";
    const std::string out = "E:\\Out\\";
    const EncoderSettings settings{2, 128};

    const CodecCall toWav = mp3ToWavCall(prog, "D:\\In\\song.mp3", out, style);
    // Paths are quoted, options and numbers are not.
    EXPECT_EQ(codecCommandLine(toWav),
              R"("C:\Apps\Sound\codec.exe" --decode "D:\In\song.mp3" "E:\Out\song.wav")");
    EXPECT_EQ(toWav.program, "C:\\Apps\\Sound\\codec.exe");
    EXPECT_EQ(codecArguments(toWav), (Args{"--decode", "D:\\In\\song.mp3", "E:\\Out\\song.wav"}));
    EXPECT_EQ(toWav.output, "E:\\Out\\song.wav");

    const CodecCall toMp3 = wavToMp3Call(prog, "D:\\In\\take.wav", out, settings, style);
    EXPECT_EQ(codecCommandLine(toMp3),
              R"("C:\Apps\Sound\codec.exe" -q 2 -b 128 "D:\In\take.wav" "E:\Out\take.mp3")");
    EXPECT_EQ(toMp3.output, "E:\\Out\\take.mp3");

    const CodecCall decode = decodeStepCall(prog, "D:\\In\\song.mp3", out, style);
    EXPECT_EQ(codecCommandLine(decode),
              R"("C:\Apps\Sound\codec.exe" --decode "D:\In\song.mp3" "E:\Out\bak.wav")");
    EXPECT_EQ(decode.output, "E:\\Out\\bak.wav");

    // The source gives only the name of the final file; the input is the bak.wav of the step
    // before.
    const CodecCall encode = encodeStepCall(prog, "D:\\In\\song.mp3", out, settings, style);
    EXPECT_EQ(codecCommandLine(encode),
              R"("C:\Apps\Sound\codec.exe" -q 2 -b 128 "E:\Out\bak.wav" "E:\Out\song.mp3")");
    EXPECT_EQ(codecArguments(encode),
              (Args{"-q", "2", "-b", "128", "E:\\Out\\bak.wav", "E:\\Out\\song.mp3"}));
    EXPECT_EQ(encode.output, "E:\\Out\\song.mp3");
}

TEST(CodecCalls, PosixArgumentVectorsKeepEveryValueWhole) {
    const PathStyle style = PathStyle::posix();
    const std::string prog = "/opt/tembrel/";
    const std::string out = "/home/me/My Out/";
    // A space, quotes, a line break and a non-ASCII letter must all survive, as each argument is
    // passed on whole. The file name's leading dash cannot be taken for an option, because a
    // folder stands before it.
    const std::string source = "/home/me/In \"x\"/-song\nä.mp3";

    const CodecCall toWav = mp3ToWavCall(prog, source, out, style);
    EXPECT_EQ(toWav.program, "/opt/tembrel/codec");
    EXPECT_EQ(codecArguments(toWav), (Args{"--decode", source, out + "-song\nä.wav"}));

    const CodecCall toMp3 = wavToMp3Call(prog, "/in/t.wav", out, {0, 320}, style);
    EXPECT_EQ(codecArguments(toMp3), (Args{"-q", "0", "-b", "320", "/in/t.wav", out + "t.mp3"}));
    EXPECT_EQ(codecCommandLine(toMp3),
              "\"/opt/tembrel/codec\" -q 0 -b 320 \"/in/t.wav\" \"/home/me/My Out/t.mp3\"");

    // The last argument replaces the default bak.wav, and both steps have to be given the same
    // one. The encode step keeps the source's name with its extension, so x.wav stays x.wav.
    const CodecCall decode = decodeStepCall(prog, "/in/x.wav", out, style, "bak2.wav");
    EXPECT_EQ(codecArguments(decode), (Args{"--decode", "/in/x.wav", out + "bak2.wav"}));
    const CodecCall encode = encodeStepCall(prog, "/in/x.wav", out, {9, 32}, style, "bak2.wav");
    EXPECT_EQ(codecArguments(encode),
              (Args{"-q", "9", "-b", "32", out + "bak2.wav", out + "x.wav"}));
}

// Work ahead moves a call into temporaries of its own: only the two paths change.
TEST(CodecCalls, WithPathsKeepsEverythingButThePaths) {
    const PathStyle style = PathStyle::windows();
    CodecCall encode = encodeStepCall("C:\\P\\", "D:\\song.mp3", "E:\\", {7, 96}, style);
    // The thread count shows up in neither the command line nor the arguments, so it has to be
    // checked on the call itself.
    encode.threads = 4;
    const CodecCall moved = withPaths(encode, "E:\\.ahead-1", "E:\\.ahead-2");
    EXPECT_EQ(codecCommandLine(moved),
              R"("C:\P\codec.exe" -q 7 -b 96 "E:\.ahead-1" "E:\.ahead-2")");
    EXPECT_EQ(codecArguments(moved), (Args{"-q", "7", "-b", "96", "E:\\.ahead-1", "E:\\.ahead-2"}));
    EXPECT_EQ(moved.output, "E:\\.ahead-2");
    EXPECT_EQ(moved.threads, 4);

    const CodecCall decode =
        withPaths(mp3ToWavCall("/p/", "/in/a.mp3", "/out/", PathStyle::posix()), "/t/1", "/t/2");
    EXPECT_EQ(codecArguments(decode), (Args{"--decode", "/t/1", "/t/2"}));
    EXPECT_EQ(codecCommandLine(decode), R"("/p/codec" --decode "/t/1" "/t/2")");
}

}  // namespace
}  // namespace tembrel
