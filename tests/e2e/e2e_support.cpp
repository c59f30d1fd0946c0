#include "e2e_support.h"

#include <mpg123.h>
#include <sched.h>
#include <sndfile.h>
#include <sys/mount.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tembrel::e2e {

void writeToneWav(const fs::path& path, double seconds, int rate, int channels, double frequency) {
    test::WavParams params;
    params.rate = rate;
    params.channels = channels;
    // The cast drops any fraction of a frame: 0.2 seconds at 8000 Hz gives 1600 frames.
    params.frames = static_cast<sf_count_t>(seconds * rate);
    params.frequency = frequency;
    test::writeWav(path, params);
}

void writeMp3WithLame(const fs::path& wav, const fs::path& mp3,
                      const std::vector<std::string>& extra) {
    std::vector<std::string> argv{"lame", "--quiet"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(wav.string());
    argv.push_back(mp3.string());
    // A failed encode throws here, so a test stops at its setup rather than later on a missing or
    // partial MP3.
    if (test::run(argv).exitCode != 0) {
        throw std::runtime_error("lame failed on " + wav.string());
    }
}

Mp3Info readMp3(const fs::path& path) {
    Mp3Info result;
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr) {
        return result;
    }
    // Gapless decoding leaves the encoder's delay and padding out of the sample count, so the
    // length can be compared with the source's.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    if (mpg123_open(handle, path.c_str()) == MPG123_OK) {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK) {
            mpg123_frameinfo frame{};
            mpg123_info(handle, &frame);
            // The scan walks the whole file; without it the length below may be only an estimate.
            // The frame info is taken before it and so describes the first frame.
            mpg123_scan(handle);
            result.ok = true;
            result.bitrate = frame.bitrate;
            result.rate = static_cast<int>(rate);
            result.channels = channels;
            result.samples = mpg123_length(handle);
            mpg123_id3v1* v1 = nullptr;
            mpg123_id3v2* v2 = nullptr;
            // The tag belongs to the handle, so its text is copied into the result before the
            // handle is closed. An empty field may have a null pointer, which std::string must not
            // be given; hence the checks on fill.
            if (mpg123_id3(handle, &v1, &v2) == MPG123_OK && v2 != nullptr) {
                if (v2->title != nullptr && v2->title->fill > 0) {
                    result.title = v2->title->p;
                }
                if (v2->artist != nullptr && v2->artist->fill > 0) {
                    result.artist = v2->artist->p;
                }
            }
        }
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    return result;
}

WavInfo readWav(const fs::path& path) {
    WavInfo result;
    const SF_INFO info = test::readAudio(path).info;
    // A file without frames counts as not ok, even if its header is valid.
    if (info.frames == 0) {
        return result;
    }
    const int type = info.format & SF_FORMAT_TYPEMASK;
    // The format packs container and sample type into one number, so each is masked out
    // separately. The plain and the extensible WAV header both pass, but only with 16-bit samples.
    // The other fields are filled even when ok is false.
    result.ok = (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX) &&
                (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    result.rate = info.samplerate;
    result.channels = info.channels;
    result.frames = info.frames;
    return result;
}

std::vector<std::string> listFolder(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that can't be opened gives an empty list instead of an
    // exception. is_directory follows links, so the second check keeps a link to a folder from
    // getting a slash.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string() +
                        (entry.is_directory() && !entry.is_symlink() ? "/" : ""));
    }
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> listTree(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The iterator does not descend into linked folders by default, so a link is listed but not
    // what lies behind it.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error)) {
        names.push_back(fs::relative(entry.path(), folder).string() +
                        (entry.is_directory() && !entry.is_symlink() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> mountTmpfs(const fs::path& folder, bool readOnly,
                                      const std::string& size) {
    // Runs once per process and keeps 0 or the errno: later calls mount in the same namespace, and
    // a first failure is reported again each time.
    static const int unshared = [] {
        if (unshare(CLONE_NEWNS) != 0) {
            return errno;
        }
        // Private, so that our mounts never propagate to the rest of the machine.
        return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
    }();
    if (unshared != 0) {
        return std::string("no mount namespace of our own here: ") + std::strerror(unshared);
    }
    const std::string options = "size=" + size;
    if (mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) != 0) {
        return std::string("mounting a tmpfs is not allowed here: ") + std::strerror(errno);
    }
    return std::nullopt;
}

// Kind::Missing matches neither branch and leaves the folder without a codec.
CodecFolder::CodecFolder(Kind kind) {
    if (kind == Kind::Real) {
        fs::create_symlink(TEMBREL_CODEC, m_folder / "codec");
    } else if (kind == Kind::Fake) {
        fs::create_symlink(TEMBREL_FAKE_CODEC, m_folder / "codec");
    }
}

CodecFolder::CodecFolder(const std::string& script) {
    const fs::path codec = m_folder / "codec";
    // The prologue comes before the script, so a body such as exec "$REAL_CODEC" "$@" can pass the
    // call on.
    writeBytes(codec, "#!/bin/sh\nREAL_CODEC='" + std::string(TEMBREL_CODEC) + "'\n" + script);
    // A newly written file has no execute bit, and the script could not be started without it.
    fs::permissions(codec, fs::perms::owner_all);
}

std::optional<QString> QueuedFileOpen::chooseFile(QWidget&, const QString&) {
    // Answers are used up in the order queued; a dialog opened with none left gets no path.
    if (answers.empty()) {
        return std::nullopt;
    }
    QString answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

std::optional<QString> QueuedFolderChooser::chooseFolder(QWidget&) {
    if (answers.empty()) {
        return std::nullopt;
    }
    QString answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

QStringList BoxAnswerer::texts() const {
    QStringList texts;
    for (const testing::AnsweredBox& box : m_boxes.boxes()) {
        texts << (box.critical ? "error box: " + box.text : box.text);
    }
    return texts;
}

Window::Window(const CodecFolder& codec) : m_platform(m_application, codec.folderWithSeparator()) {
    m_window = std::make_unique<MainWindow>(
        m_application, m_actions,
        MainWindowServices{.folderChooser = &m_folders, .fileOpenRunner = &m_fileOpen});
    m_window->show();
}

// Call this before convert(), which returns only after the run and its pauses are over.
void Window::duringPause(std::function<void()> action) {
    m_platform.duringPause(std::move(action));
}

void Window::chooseMode(int button) {
    QRadioButton* radio = button == 1   ? m_window->mp3ToWavButton()
                          : button == 2 ? m_window->wavToMp3Button()
                                        : m_window->mp3ToMp3Button();
    // A radio button reacts only on its indicator and label, so the click goes near the left edge;
    // the centre of a stretched widget could miss both.
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
}

void Window::chooseQuality(const QString& text) {
    // The text must match an entry exactly; otherwise findText gives -1, which clears the
    // selection.
    m_window->qualityList()->setCurrentIndex(m_window->qualityList()->findText(text));
}

void Window::chooseBitrate(const QString& text) {
    m_window->bitrateList()->setCurrentIndex(m_window->bitrateList()->findText(text));
}

void Window::setDeleteSources(bool on) {
    // A click toggles the box, so it is sent only when the state differs.
    if (m_window->deleteSourcesBox()->isChecked() != on) {
        QTest::mouseClick(m_window->deleteSourcesBox(), Qt::LeftButton, {},
                          QPoint(8, m_window->deleteSourcesBox()->height() / 2));
    }
}

void Window::setOutputFolder(const QString& text) {
    m_window->outputFolderEdit()->setText(text);
}

void Window::addFile(const fs::path& path) {
    // Queued before the click, because the click is handled before mouseClick returns. An answer
    // no dialog asks for stays queued for the next one.
    m_fileOpen.answers.push_back(q(path));
    QTest::mouseClick(m_window->addFileButton(), Qt::LeftButton);
}

void Window::addFolder(const fs::path& folder) {
    m_folders.answers.push_back(q(folder));
    QTest::mouseClick(m_window->addFolderButton(), Qt::LeftButton);
}

void Window::convert() {
    QTest::mouseClick(m_window->convertButton(), Qt::LeftButton);
}

QString Window::status() const {
    return m_window->statusLabel()->text();
}

QStringList Window::entries() const {
    QStringList result;
    for (int i = 0; i < m_window->inputList()->count(); ++i) {
        result << m_window->inputList()->item(i)->text();
    }
    return result;
}

QString q(const fs::path& path) {
    return QString::fromLocal8Bit(path.string().c_str());
}

}  // namespace tembrel::e2e
