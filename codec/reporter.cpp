#include "codec/reporter.h"

#include "codec/failure.h"

#include <cstdio>

namespace tembrel {

Reporter::Reporter(bool showProgress) : m_showProgress(showProgress) {}

void Reporter::warning(const std::string& path, const std::string& text) {
    finish();
    std::fprintf(stderr, "codec: %s: warning: %s\n", oneLine(path).c_str(), oneLine(text).c_str());
}

void Reporter::progress(int64_t done, int64_t total) {
    if (!m_showProgress || total <= 0) {
        return;
    }
    int percent = static_cast<int>(done * 100 / total);
    if (percent == m_lastPercent) {
        return;
    }
    m_lastPercent = percent;
    m_lineShown = true;
    std::fprintf(stderr, "\rcodec: %3d%%", percent);
    std::fflush(stderr);
}

void Reporter::finish() {
    if (m_lineShown) {
        std::fputs("\r            \r", stderr);
        m_lineShown = false;
        m_lastPercent = -1;
    }
}

}  // namespace tembrel
