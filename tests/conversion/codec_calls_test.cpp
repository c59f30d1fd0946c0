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
    EXPECT_EQ(toWav.commandLine,
              R"("C:\Apps\Sound\codec.exe" --decode "D:\In\song.mp3" "E:\Out\song.wav")");
    EXPECT_EQ(toWav.program, "C:\\Apps\\Sound\\codec.exe");
    EXPECT_EQ(toWav.arguments, (Args{"--decode", "D:\\In\\song.mp3", "E:\\Out\\song.wav"}));
    EXPECT_EQ(toWav.outputPath, "E:\\Out\\song.wav");

    const CodecCall toMp3 = wavToMp3Call(prog, "D:\\In\\take.wav", out, settings, style);
    EXPECT_EQ(toMp3.commandLine,
              R"("C:\Apps\Sound\codec.exe" -q 2 -b 128 "D:\In\take.wav" "E:\Out\take.mp3")");
    EXPECT_EQ(toMp3.outputPath, "E:\\Out\\take.mp3");

    const CodecCall decode = decodeStepCall(prog, "D:\\In\\song.mp3", out, style);
    EXPECT_EQ(decode.commandLine,
              R"("C:\Apps\Sound\codec.exe" --decode "D:\In\song.mp3" "E:\Out\bak.wav")");
    EXPECT_EQ(decode.outputPath, "E:\\Out\\bak.wav");

    const CodecCall encode = encodeStepCall(prog, "D:\\In\\song.mp3", out, settings, style);
    EXPECT_EQ(encode.commandLine,
              R"("C:\Apps\Sound\codec.exe" -q 2 -b 128 "E:\Out\bak.wav" "E:\Out\song.mp3")");
    EXPECT_EQ(encode.arguments,
              (Args{"-q", "2", "-b", "128", "E:\\Out\\bak.wav", "E:\\Out\\song.mp3"}));
    EXPECT_EQ(encode.outputPath, "E:\\Out\\song.mp3");
}

TEST(CodecCalls, PosixArgumentVectorsKeepEveryValueWhole) {
    const PathStyle style = PathStyle::posix();
    const std::string prog = "/opt/tembrel/";
    const std::string out = "/home/me/My Out/";
    const std::string source = "/home/me/In \"x\"/-song\nä.mp3";

    const CodecCall toWav = mp3ToWavCall(prog, source, out, style);
    EXPECT_EQ(toWav.program, "/opt/tembrel/codec");
    EXPECT_EQ(toWav.arguments, (Args{"--decode", source, out + "-song\nä.wav"}));

    const CodecCall toMp3 = wavToMp3Call(prog, "/in/t.wav", out, {0, 320}, style);
    EXPECT_EQ(toMp3.arguments, (Args{"-q", "0", "-b", "320", "/in/t.wav", out + "t.mp3"}));
    EXPECT_EQ(toMp3.commandLine,
              "\"/opt/tembrel/codec\" -q 0 -b 320 \"/in/t.wav\" \"/home/me/My Out/t.mp3\"");

    const CodecCall decode = decodeStepCall(prog, "/in/x.wav", out, style, "bak2.wav");
    EXPECT_EQ(decode.arguments, (Args{"--decode", "/in/x.wav", out + "bak2.wav"}));
    const CodecCall encode = encodeStepCall(prog, "/in/x.wav", out, {9, 32}, style, "bak2.wav");
    EXPECT_EQ(encode.arguments, (Args{"-q", "9", "-b", "32", out + "bak2.wav", out + "x.wav"}));
}

}  // namespace
}  // namespace tembrel
