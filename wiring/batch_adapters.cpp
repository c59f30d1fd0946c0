/*
 * Joins the batch run to the window, the toolkit and the system. The window's controls are read at
 * every call and nothing is cached, so a change between two steps is seen by the next one. Codecs
 * run in two ways: runCodec waits for its process while the window repaints, and startCodec leaves
 * one in the background under a job number, which pollCodec, waitCodec or stopCodec later retires.
 * Both take their command from pooledCommand, and where there is a thread pool, the client
 * registered there must be given back through forget once the process is done.
 */
#include "wiring/batch_adapters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <algorithm>
#include <string>
#include <utility>

#include "common/codec_environment.h"
#include "common/cores.h"
#include "conversion/list_error.h"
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
    // The length is passed along, so a null byte inside the text does not cut it short.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::string MainWindowControls::outputFolderText() {
    return toCore(m_window.outputFolderEdit()->text());
}

int MainWindowControls::entryCount() {
    return ListAccess(*m_window.inputList()).count();
}

std::string MainWindowControls::entryAt(int position) {
    std::optional<std::string> entry = ListAccess(*m_window.inputList()).entryAt(position);
    // A position the list has no entry for becomes an exception, so the run cannot mistake it for
    // an entry with an empty name.
    if (!entry) {
        throw ListIndexError(position);
    }
    return std::move(*entry);
}

bool MainWindowControls::mp3ToWavChecked() {
    return m_window.mp3ToWavButton()->isChecked();
}

bool MainWindowControls::wavToMp3Checked() {
    return m_window.wavToMp3Button()->isChecked();
}

bool MainWindowControls::mp3ToMp3Checked() {
    return m_window.mp3ToMp3Button()->isChecked();
}

// With no entry chosen the current index is -1 and the current text empty.
std::string MainWindowControls::qualityText() {
    return toCore(m_window.qualityList()->currentText());
}

std::string MainWindowControls::bitrateText() {
    return toCore(m_window.bitrateList()->currentText());
}

bool MainWindowControls::deleteSourcesChecked() {
    return m_window.deleteSourcesBox()->isChecked();
}

void MainWindowControls::setStatusText(const std::string& text) {
    m_window.setStatusText(fromCore(text));
}

void ToolkitBatchPlatform::showMessage(const std::string& text) {
    // The qualified name reaches the free function; a bare showMessage would find this method,
    // which takes no application.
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

// The thread count travels in the environment, not in the arguments: with threads at 4 the
// variable is set to "4", and at 0 it is not added at all.
platform::Command codecCommand(const CodecCall& call) {
    platform::Command command{call.program, codecArguments(call), codecCommandLine(call), {}};
    if (call.threads > 0) {
        command.environment.push_back(
            {std::string(kCodecThreadsVariable), std::to_string(call.threads)});
    }
    return command;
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
    // The client has to exist before the process starts, because the command's environment is made
    // for it, and it is removed only after the run has returned.
    const SystemAheadPlatform::PooledCommand pooled = m_ahead.pooledCommand(call);
    m_application.runWhileRepainting([&] { status = platform::runCommand(pooled.command); });
    m_ahead.forget(pooled.client);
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
    // Jobs leave the map when they are polled to their end, waited for or stopped, so only codecs
    // that nobody has retired are stopped here.
    for (const auto& [job, running] : m_processes) {
        platform::stopProcess(platform::BackgroundProcess{running.process});
    }
}

SystemAheadPlatform::SystemAheadPlatform(Application& application)
    : m_application(application),
      // The cores the window may run on, not the machine's: under a cpuset or `taskset` more
      // threads than those cores would only take turns on them.
      m_pool(platform::ThreadPool::create(common::availableCores())),
      m_budget(common::availableCores()) {
    // Creating the pool may yield none. The budget then keeps the plain core count it was built
    // with, and commands go out without pool variables.
    if (m_pool) {
        m_budget.shareThroughPool();
    }
}

// Without a pool the client stays empty and the command is just what codecCommand made; forget
// accepts such an empty client, so callers need not tell the cases apart.
SystemAheadPlatform::PooledCommand SystemAheadPlatform::pooledCommand(const CodecCall& call) {
    PooledCommand pooled{codecCommand(call), std::nullopt};
    if (m_pool) {
        pooled.client = m_pool->addClient(call.place);
        for (const auto& [name, value] : m_pool->environmentFor(*pooled.client)) {
            pooled.command.environment.push_back({name, value});
        }
    }
    return pooled;
}

void SystemAheadPlatform::forget(const std::optional<platform::ThreadPool::Client>& client) {
    if (m_pool && client) {
        m_pool->removeClient(*client);
    }
}

// Gives the client back before erasing, since it is stored in the entry. The iterator is invalid
// afterwards, so callers take what they need from the entry first.
void SystemAheadPlatform::ended(std::map<Job, Running>::iterator running) {
    forget(running->second.client);
    m_processes.erase(running);
}

std::optional<AheadPlatform::Job> SystemAheadPlatform::startCodec(const CodecCall& call) {
    const PooledCommand pooled = pooledCommand(call);
    const std::optional<platform::BackgroundProcess> process =
        platform::startCommand(pooled.command);
    if (!process) {
        // No job will stand for this codec, so nothing later would give its client back.
        forget(pooled.client);
        return std::nullopt;
    }
    // The counter is raised before use and numbers are not handed out again: after job 3 comes job
    // 4 even if 3 has already left the map. A stale number therefore finds no entry instead of
    // another codec.
    m_processes[++m_next] = Running{process->id, pooled.client};
    return m_next;
}

// Nothing means that there is no exit to report yet, and the job stays listed. The poll that gets
// the exit also retires the job, so asking again yields the code -1 below. That answer is an exit
// rather than nothing, or a caller polling until the end would never finish.
std::optional<CodecExit> SystemAheadPlatform::pollCodec(Job job) {
    const auto found = m_processes.find(job);
    if (found == m_processes.end()) {
        return CodecExit{false, -1};
    }
    const std::optional<platform::ProcessStatus> status =
        platform::pollProcess(platform::BackgroundProcess{found->second.process});
    if (!status) {
        return std::nullopt;
    }
    ended(found);
    return exitOf(*status);
}

CodecExit SystemAheadPlatform::waitCodec(Job job) {
    const auto found = m_processes.find(job);
    if (found == m_processes.end()) {
        return CodecExit{false, -1};
    }
    // The same wait as for the run's own codec: the window stays drawn, nothing else runs.
    platform::ProcessStatus status;
    m_application.runWhileRepainting([&] {
        status = platform::waitProcess(platform::BackgroundProcess{found->second.process});
    });
    ended(found);
    return exitOf(status);
}

// A job that has ended or was never started is not in the map and is passed over, so stopping one
// twice does nothing the second time.
void SystemAheadPlatform::stopCodec(Job job) {
    const auto found = m_processes.find(job);
    if (found != m_processes.end()) {
        platform::stopProcess(platform::BackgroundProcess{found->second.process});
        ended(found);
    }
}

std::optional<FileStamp> SystemAheadPlatform::stamp(const std::string& path) {
    const std::optional<platform::FileStamp> stamp = platform::fileStamp(path);
    if (!stamp) {
        return std::nullopt;
    }
    // The values are matched by position, so their order here must follow the declaration of
    // FileStamp.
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
