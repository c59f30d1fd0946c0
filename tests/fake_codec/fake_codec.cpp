// A fake codec for tests. It never decodes or encodes: it logs its arguments and then acts
// out one behaviour, chosen per call. The protocol is described in README.md.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fake_codec_os.h"

using namespace fake_codec;

namespace {

std::string envOr(const char* name, const std::string& fallback) {
    const std::string value = environment(name);
    return value.empty() ? fallback : value;
}

// One argument per field, fields separated by a tab; tab, newline, carriage return and
// backslash are escaped so that every argument can be read back exactly.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void appendToLog(const std::vector<std::string>& args) {
    const std::string logPath = envOr("FAKE_CODEC_LOG", "");
    if (logPath.empty()) {
        return;
    }
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            line += '\t';
        }
        line += escaped(args[i]);
    }
    appendToFile(logPath, line + '\n');
    // The thread count the window passed in the environment, one line per call.
    const std::string threadsLog = envOr("FAKE_CODEC_THREADS_LOG", "");
    if (!threadsLog.empty()) {
        appendToFile(threadsLog, envOr("TEMBREL_CODEC_THREADS", "-") + '\n');
    }
}

// Takes the first line of the plan file and writes the rest back; "" when the plan is
// missing or used up.
std::string takeFromPlan() {
    const std::string planPath = envOr("FAKE_CODEC_PLAN", "");
    std::string content;
    if (planPath.empty() || !readFile(planPath, content)) {
        return "";
    }
    std::vector<std::string> lines;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    if (lines.empty()) {
        return "";
    }
    std::string rest;
    for (size_t i = 1; i < lines.size(); ++i) {
        rest += lines[i] + '\n';
    }
    writeFile(planPath, rest);
    return lines.front();
}

// FAKE_CODEC_RULES="pattern=behaviour;pattern=behaviour": the first whose pattern matches
// the input's file name wins.
std::string fromRules(const std::string& input) {
    std::stringstream rules(envOr("FAKE_CODEC_RULES", ""));
    const std::string name = baseName(input);
    for (std::string rule; std::getline(rules, rule, ';');) {
        auto eq = rule.rfind('=');
        if (eq == std::string::npos) {
            continue;
        }
        if (wildcardMatch(rule.substr(0, eq), name)) {
            return rule.substr(eq + 1);
        }
    }
    return "";
}

// Like the real codec: the output appears complete or not at all, so input == output is safe.
bool writeAtomically(const std::string& path, const std::string& content) {
    const std::string temporary = path + ".fake-codec-" + std::to_string(processId());
    if (!writeFile(temporary, content)) {
        removeFile(temporary);
        return false;
    }
    if (!replaceFile(temporary, path)) {
        removeFile(temporary);
        return false;
    }
    return true;
}

int fail(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "codec: %s: %s\n", path.c_str(), reason.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = arguments(argc, argv);
    appendToLog(args);
    // Both real call forms end with INPUT OUTPUT; anything shorter is a usage error.
    if (args.size() < 2) {
        std::fprintf(stderr, "codec: usage: codec [--decode | -q Q -b B] IN OUT\n");
        return 2;
    }
    const std::string input = args[args.size() - 2];
    const std::string output = args[args.size() - 1];

    std::string behaviour = takeFromPlan();
    if (behaviour.empty()) {
        behaviour = fromRules(input);
    }
    if (behaviour.empty()) {
        behaviour = envOr("FAKE_CODEC_DEFAULT", "ok");
    }

    // Lets a test deliver signals to the waiting parent while the codec runs.
    if (behaviour.rfind("sleep:", 0) == 0) {
        sleepMilliseconds(std::atoi(behaviour.c_str() + 6));
        behaviour = "ok";
    }
    // Lets a test hold the codec until it has seen what should happen meanwhile; a minute at
    // most, so that a test whose condition never comes fails instead of hanging.
    if (behaviour.rfind("await:", 0) == 0) {
        const std::string signal = behaviour.substr(6);
        std::string ignored;
        for (int i = 0; i < 12000 && !readFile(signal, ignored); ++i) {
            sleepMilliseconds(5);
        }
        behaviour = "ok";
    }
    if (behaviour == "ok") {
        std::string content;
        if (!readFile(input, content)) {
            return fail(input, "cannot read");
        }
        return writeAtomically(output, content) ? 0 : fail(output, "cannot write");
    }
    if (behaviour == "fail") {
        return fail(input, "told to fail");
    }
    if (behaviour == "nooutput") {
        return 0;
    }
    if (behaviour == "crash") {
        crash();
    }
    if (behaviour == "kill") {
        kill();
    }
    if (behaviour == "partial") {
        std::string content;
        readFile(input, content);
        writeFile(output, content.substr(0, content.size() / 2));
        kill();
    }
    if (behaviour == "fds") {
        return writeAtomically(output, openDescriptors()) ? 0 : fail(output, "cannot write");
    }
    if (behaviour == "cwd") {
        const std::string folder = currentFolder();
        if (folder.empty()) {
            return fail(output, "no current folder");
        }
        return writeAtomically(output, folder + '\n') ? 0 : fail(output, "cannot write");
    }
    if (behaviour.rfind("env:", 0) == 0) {
        const std::string value = envOr(behaviour.substr(4).c_str(), "-");
        return writeAtomically(output, value + '\n') ? 0 : fail(output, "cannot write");
    }
    if (behaviour.rfind("exit:", 0) == 0) {
        return std::atoi(behaviour.c_str() + 5);
    }
    std::fprintf(stderr, "codec: unknown fake behaviour '%s'\n", behaviour.c_str());
    return 3;
}
