#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace tembrel::test {

// Paths in the tests are UTF-8 texts, as in the program; std::filesystem takes them through
// char8_t, which on Windows means the Unicode calls instead of the ANSI code page.
inline std::filesystem::path nativePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// A fresh folder of one test's own, removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder() {
        const auto base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (;;) {
            const auto candidate = base / ("tembrel-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                m_path = utf8Path(candidate);
                return;
            }
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(nativePath(m_path), ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    // The path of `name` inside the folder, joined with the system's separator.
    std::string operator/(const std::string& name) const { return m_path + kSeparator + name; }
    std::string file(const std::string& name) const { return *this / name; }

    // Writes a file into the folder and gives its path.
    std::string write(const std::string& name, const std::string& content = "x") const {
        const std::string path = *this / name;
        std::ofstream(nativePath(path), std::ios::binary) << content;
        return path;
    }
    void makeFolder(const std::string& name) const {
        std::filesystem::create_directory(nativePath(*this / name));
    }
    bool exists(const std::string& name) const {
        return std::filesystem::exists(nativePath(*this / name));
    }

    // The names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(nativePath(m_path))) {
            names.push_back(utf8Path(entry.path().filename()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::string m_path;
};

inline std::string readBytes(const std::string& path) {
    std::ifstream in(nativePath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tembrel::test
