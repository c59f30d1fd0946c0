#pragma once

#include <cstdint>
#include <string>

namespace tembrel {

// Warnings and progress on stderr. Progress is shown only on a terminal, so that logs and the
// window's runs get nothing but the warning and failure lines.
class Reporter {
  public:
    // showProgress: whether stderr is a terminal (tests and fuzzing pass false).
    explicit Reporter(bool showProgress);

    void warning(const std::string& path, const std::string& text);
    void progress(int64_t done, int64_t total);
    // The run's one failure line, after the progress line is cleared.
    void failure(const std::string& path, const std::string& reason);
    // Clears the progress line before the final messages.
    void finish();

  private:
    static void write(const std::string& line);

    bool m_showProgress;
    bool m_lineShown = false;
    int m_lastPercent = -1;
};

}  // namespace tembrel
