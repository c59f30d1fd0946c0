/*
 * Writes one-line messages to standard error and redraws a progress line in place, which warnings
 * and failures wipe first so that their text starts on an empty line.
 */
#include "codec/reporter.h"

#include "codec/failure.h"
#include "codec/system/system_calls.h"

#include <cstdio>

namespace tembrel {

Reporter::Reporter(bool showProgress) : m_showProgress(showProgress) {}

void Reporter::warning(const std::string& path, const std::string& text) {
    finish();
    write("codec: " + oneLine(path) + ": warning: " + oneLine(text) + "\n");
}

void Reporter::failure(const std::string& path, const std::string& reason) {
    finish();
    write("codec: " + oneLine(path) + ": " + oneLine(reason) + "\n");
}

void Reporter::write(const std::string& line) {
    // Through the system's call, which writes a console's text as the console shows it.
    os::writeStandardError(line.data(), line.size());
}

void Reporter::progress(int64_t done, int64_t total) {
    if (!m_showProgress || total <= 0) {
        return;
    }
    // Rounds down, so 199 of 200 shows 99%.
    int percent = static_cast<int>(done * 100 / total);
    if (percent == m_lastPercent) {
        return;
    }
    m_lastPercent = percent;
    m_lineShown = true;
    char line[16];
    const int length = std::snprintf(line, sizeof line, "\rcodec: %3d%%", percent);
    write(std::string(line, static_cast<std::size_t>(length)));
}

void Reporter::finish() {
    if (m_lineShown) {
        // Twelve blanks cover the eleven columns of "codec: 100%"; the last return leaves the
        // cursor at the start.
        write("\r            \r");
        m_lineShown = false;
        // Matches no percentage, so the next progress call redraws even an unchanged one.
        m_lastPercent = -1;
    }
}

}  // namespace tembrel
