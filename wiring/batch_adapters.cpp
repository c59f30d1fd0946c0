#include "wiring/batch_adapters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <algorithm>
#include <thread>
#include "platform/directory_search.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/ticks.h"

#include "toolkit/application.h"
#include "toolkit/list_access.h"
#include "toolkit/message_box.h"
#include "ui/main_window.h"

namespace tembrel {

namespace {

// The core's texts are UTF-8 on every system; a byte that is no UTF-8 is shown replaced.
std::string toCore(const QString& text) {
    return text.toUtf8().toStdString();
}

QString fromCore(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::string Form1Controls::outputFolderText() {
    return toCore(m_form.Edit1->text());
}

int Form1Controls::entryCount() {
    return ListAccess(*m_form.ListBox1).count();
}

std::string Form1Controls::entryAt(int position) {
    return ListAccess(*m_form.ListBox1).entryAt(position);
}

bool Form1Controls::mp3ToWavChecked() {
    return m_form.RadioButton1->isChecked();
}

bool Form1Controls::wavToMp3Checked() {
    return m_form.RadioButton2->isChecked();
}

bool Form1Controls::mp3ToMp3Checked() {
    return m_form.RadioButton3->isChecked();
}

// With no entry chosen the current index is -1 and the current text empty.
std::string Form1Controls::qualityText() {
    return toCore(m_form.ComboBox1->currentText());
}

std::string Form1Controls::bitrateText() {
    return toCore(m_form.ComboBox2->currentText());
}

bool Form1Controls::deleteSourcesChecked() {
    return m_form.CheckBox1->isChecked();
}

void Form1Controls::setStatusText(const std::string& text) {
    m_form.setStatusText(fromCore(text));
}

void ToolkitBatchPlatform::showMessage(const std::string& text) {
    tembrel::showMessage(m_application, fromCore(text));
}

void ToolkitBatchPlatform::processMessages() {
    m_application.processMessages();
}

void ToolkitBatchPlatform::waitForEvent(std::uint32_t timeoutMs) {
    m_application.waitForEvent(timeoutMs);
}

std::uint32_t ToolkitBatchPlatform::tickCount() {
    return platform::tickCount();
}

bool ToolkitBatchPlatform::fileExists(const std::string& path) {
    return platform::fileExists(path);
}

bool ToolkitBatchPlatform::nameTaken(const std::string& path) {
    return platform::nameTaken(path);
}

void ToolkitBatchPlatform::deleteFile(const std::string& path) {
    platform::deleteFile(path);
}

bool ToolkitBatchPlatform::sameFile(const std::string& a, const std::string& b) {
    return platform::sameFile(a, b);
}

std::string ToolkitBatchPlatform::programFolder() {
    return platform::programFolder();
}

std::optional<CodecExit> ToolkitBatchPlatform::runCodec(const CodecCall& call) {
    // The window stays drawn while the codec runs, but handles nothing else until it ends.
    std::optional<platform::ProcessStatus> status;
    m_application.runWhileRepainting([&] { status = platform::runCodec(call); });
    if (!status) {
        return std::nullopt;
    }
    return CodecExit{status->signalled, status->code};
}

std::vector<std::string> SystemDirectorySearch::search(const std::string& pattern) {
    return platform::searchDirectory(pattern);
}

namespace {

CodecExit exitOf(const platform::ProcessStatus& status) {
    return CodecExit{status.signalled, status.code};
}

}  // namespace

SystemAheadPlatform::~SystemAheadPlatform() {
    for (const auto& [job, process] : m_processes) {
        platform::stopProcess(platform::BackgroundProcess{process});
    }
}

SystemAheadPlatform::SystemAheadPlatform(Application& application)
    : m_application(application),
      m_budget(static_cast<int>(std::thread::hardware_concurrency()) - 1) {}

std::optional<AheadPlatform::Job> SystemAheadPlatform::startCodec(const CodecCall& call) {
    const std::optional<platform::BackgroundProcess> process = platform::startCodec(call);
    if (!process) {
        return std::nullopt;
    }
    m_processes[++m_next] = process->id;
    return m_next;
}

std::optional<CodecExit> SystemAheadPlatform::pollCodec(Job job) {
    const auto found = m_processes.find(job);
    if (found == m_processes.end()) {
        return CodecExit{false, -1};
    }
    const std::optional<platform::ProcessStatus> status =
        platform::pollProcess(platform::BackgroundProcess{found->second});
    if (!status) {
        return std::nullopt;
    }
    m_processes.erase(found);
    return exitOf(*status);
}

CodecExit SystemAheadPlatform::waitCodec(Job job) {
    const auto found = m_processes.find(job);
    if (found == m_processes.end()) {
        return CodecExit{false, -1};
    }
    // The same wait as for the run's own codec: the window stays drawn, nothing else runs.
    platform::ProcessStatus status;
    m_application.runWhileRepainting(
        [&] { status = platform::waitProcess(platform::BackgroundProcess{found->second}); });
    m_processes.erase(found);
    return exitOf(status);
}

void SystemAheadPlatform::stopCodec(Job job) {
    const auto found = m_processes.find(job);
    if (found != m_processes.end()) {
        platform::stopProcess(platform::BackgroundProcess{found->second});
        m_processes.erase(found);
    }
}

std::optional<FileStamp> SystemAheadPlatform::stamp(const std::string& path) {
    const std::optional<platform::FileStamp> stamp = platform::fileStamp(path);
    if (!stamp) {
        return std::nullopt;
    }
    return FileStamp{stamp->device, stamp->inode, stamp->size, stamp->modifiedNs, stamp->changedNs};
}

std::string SystemAheadPlatform::readHead(const std::string& path, std::size_t bytes) {
    return platform::readHead(path, bytes);
}

void SystemAheadPlatform::removeStaleTemporaries(const std::string& folder) {
    platform::removeStaleTemporaries(folder);
}

void SystemAheadPlatform::touch(const std::string& path) {
    platform::touchFile(path);
}

std::optional<std::string> SystemAheadPlatform::createTemporary(const std::string& folder) {
    return platform::createTemporaryFile(folder);
}

bool SystemAheadPlatform::renameNoReplace(const std::string& from, const std::string& to) {
    return platform::renameNoReplace(from, to);
}

std::optional<std::uint64_t> SystemAheadPlatform::freeSpace(const std::string& folder) {
    return platform::freeSpace(folder);
}

}  // namespace tembrel
