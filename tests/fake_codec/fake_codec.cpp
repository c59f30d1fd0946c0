// A fake codec for tests. It never decodes or encodes: it logs its arguments and then acts
// out one behaviour, chosen per call. The protocol is described in README.md.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : fallback;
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

void appendToLog(int argc, char** argv) {
    const std::string logPath = envOr("FAKE_CODEC_LOG", "");
    if (logPath.empty()) {
        return;
    }
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += '\t';
        }
        line += escaped(argv[i]);
    }
    line += '\n';
    // O_APPEND with one write keeps each call on a line of its own.
    int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t written = ::write(fd, line.data(), line.size());
        (void)written;
        ::close(fd);
    }
}

// Takes the first line of the plan file and writes the rest back; "" when the plan is
// missing or used up.
std::string takeFromPlan() {
    const std::string planPath = envOr("FAKE_CODEC_PLAN", "");
    if (planPath.empty()) {
        return "";
    }
    std::ifstream in(planPath);
    if (!in) {
        return "";
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    in.close();
    if (lines.empty()) {
        return "";
    }
    std::ofstream out(planPath, std::ios::trunc);
    for (size_t i = 1; i < lines.size(); ++i) {
        out << lines[i] << '\n';
    }
    return lines.front();
}

std::string baseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
        if (::fnmatch(rule.substr(0, eq).c_str(), name.c_str(), 0) == 0) {
            return rule.substr(eq + 1);
        }
    }
    return "";
}

bool readFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Like the real codec: the output appears complete or not at all, so input == output is safe.
bool writeAtomically(const std::string& path, const std::string& content) {
    const std::string temporary = path + ".fake-codec-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out << content;
        if (!out.flush()) {
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string openDescriptors() {
    std::string list;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) {
        return list;
    }
    const int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) {
            continue;
        }
        list += entry->d_name;
        list += '\n';
    }
    ::closedir(dir);
    return list;
}

int fail(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "codec: %s: %s\n", path.c_str(), reason.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    appendToLog(argc, argv);
    // Both real call forms end with INPUT OUTPUT; anything shorter is a usage error.
    if (argc < 3) {
        std::fprintf(stderr, "codec: usage: codec [--decode | -q Q -b B] IN OUT\n");
        return 2;
    }
    const std::string input = argv[argc - 2];
    const std::string output = argv[argc - 1];

    std::string behaviour = takeFromPlan();
    if (behaviour.empty()) {
        behaviour = fromRules(input);
    }
    if (behaviour.empty()) {
        behaviour = envOr("FAKE_CODEC_DEFAULT", "ok");
    }

    // Lets a test deliver signals to the waiting parent while the codec runs.
    if (behaviour.rfind("sleep:", 0) == 0) {
        ::usleep(static_cast<useconds_t>(std::atoi(behaviour.c_str() + 6)) * 1000u);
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
        std::abort();
    }
    if (behaviour == "kill") {
        ::raise(SIGKILL);
    }
    if (behaviour == "partial") {
        std::string content;
        readFile(input, content);
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out << content.substr(0, content.size() / 2) << std::flush;
        ::raise(SIGKILL);
    }
    if (behaviour == "fds") {
        return writeAtomically(output, openDescriptors()) ? 0 : fail(output, "cannot write");
    }
    if (behaviour == "cwd") {
        char folder[4096];
        if (!::getcwd(folder, sizeof folder)) {
            return fail(output, std::strerror(errno));
        }
        return writeAtomically(output, std::string(folder) + '\n') ? 0
                                                                   : fail(output, "cannot write");
    }
    if (behaviour.rfind("exit:", 0) == 0) {
        return std::atoi(behaviour.c_str() + 5);
    }
    std::fprintf(stderr, "codec: unknown fake behaviour '%s'\n", behaviour.c_str());
    return 3;
}
