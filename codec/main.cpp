/*
 * Turns a parsed command line into one conversion and an exit code. The input is opened first,
 * then the staged output; the decoder or encoder writes into that output's descriptor, and a
 * commit puts it in place. An Outcome that holds a Failure ends the run at any step and is
 * reported once, in main().
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/command_line.h"
#include "codec/decode/mp3_decoder.h"
#include "codec/encode/header_watchdog.h"
#include "codec/encode/thread_count.h"
#include "codec/encode/wav_encoder.h"
#include "codec/input_file.h"
#include "codec/output/atomic_output.h"
#include "codec/reporter.h"
#include "codec/system/system_calls.h"
#include "common/codec_environment.h"
#include "common/codec_exit.h"
#include "common/cores.h"

namespace tembrel {
namespace {

Outcome convert(const Command& command, Reporter& reporter) {
    InputFile input;
    if (auto failure = input.open(command.input)) {
        return failure;
    }
    // Replacing the input by its own conversion would lose it, under whatever name it is given.
    if (input.isAt(command.output)) {
        return Failure{command.output, "input and output are the same file"};
    }
    // Created only after the input has opened and proved to be a different file. From here on,
    // each early return runs the destructor, which discards a temporary file not yet committed.
    AtomicOutput output;
    if (auto failure = output.create(command.output)) {
        return failure;
    }
    CodecThreads threads = joinThreads(
        command.threads, std::getenv(std::string(kCodecThreadsVariable).c_str()),
        std::getenv(std::string(kThreadPoolVariable).c_str()),
        std::getenv(std::string(kThreadPoolClientVariable).c_str()), common::availableCores());
    Outcome result;
    if (command.kind == Command::Kind::Decode) {
        // A decode is one piece of work, on one thread: one token of the pool for all of it.
        pool::Token token = pool::takeToken(threads.pool.get());
        result = decodeMp3(input, output.fd(), command.output, reporter);
    } else {
        result = encodeWav(input, output.fd(), command.output,
                           Mp3EncodeOptions{command.quality, command.bitrate,
                                            HeaderWatchdog::configuredMilliseconds(),
                                            threads.threads, threads.pool.get()},
                           reporter);
    }
    // A set Outcome means failure, so this return skips commit() and an existing regular file at
    // the output path stays as it was.
    if (result) {
        return result;
    }
    // The conversion has not succeeded until this returns empty: syncing or renaming can still
    // fail, for instance on a full disk.
    return output.commit();
}

}  // namespace
}  // namespace tembrel

int main(int argc, char** argv) {
    // Every path whole, as UTF-8, on every system.
    std::vector<std::string> arguments = tembrel::os::commandLineArguments(argc, argv);
    // These pointers borrow the strings' own buffers, so arguments must stay alive and unchanged
    // while they are used.
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    // The terminator is not counted: three arguments give four pointers but a count of 3.
    pointers.push_back(nullptr);
    auto command = tembrel::parseCommandLine(static_cast<int>(arguments.size()), pointers.data());
    if (!command) {
        std::fputs(tembrel::usageText(), stderr);
        return tembrel::kCodecExitUsage;
    }
    if (command->kind == tembrel::Command::Kind::Help) {
        std::fputs(tembrel::usageText(), stdout);
        // Buffered text may fail to reach stdout only at the flush, so its result decides the exit
        // code.
        return std::fflush(stdout) == 0 ? tembrel::kCodecExitConverted : tembrel::kCodecExitFailed;
    }
    // Must come before convert(), or a signal could end the process with a named temporary file
    // left behind.
    tembrel::AtomicOutput::removeOnSignals();
    tembrel::os::ignoreFileSizeSignal();
    tembrel::os::ignoreBrokenPipeSignal();
    tembrel::Reporter reporter(tembrel::os::standardErrorIsTerminal());
    auto failure = tembrel::convert(*command, reporter);
    reporter.finish();
    if (failure) {
        reporter.failure(failure->path, failure->reason);
        return failure->diskFull() ? tembrel::kCodecExitDiskFull : tembrel::kCodecExitFailed;
    }
    return tembrel::kCodecExitConverted;
}
