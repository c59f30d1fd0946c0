#include "conversion/batch_run.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "conversion/codec_calls.h"
#include "conversion/modes.h"
#include "conversion/names.h"
#include "conversion/pumped_pause.h"
#include "conversion/settings_lookup.h"
#include "conversion/work_ahead.h"

namespace tembrel {

namespace {

constexpr std::uint32_t kFirstPauseMs = 1000;
constexpr std::uint32_t kSecondPauseMs = 500;
// bak.wav, bak1.wav, ... bak999.wav: a folder where all are taken is no place for a temporary.
constexpr int kTemporaryNames = 1000;
// While work ahead runs, a pause looks at it at least this often.
constexpr std::uint32_t kAheadSliceMs = 50;

std::string couldNotConvert(const std::string& entry) {
    return "Error: Could not convert " + entry + "!";
}

// One run's values. A run started inside a pause of another has its own.
class BatchRun {
  public:
    BatchRun(BatchControls& controls, BatchPlatform& platform, const PathStyle& style)
        : m_controls(controls), m_platform(platform), m_style(style) {}

    void run() {
        const std::string folderText = m_controls.outputFolderText();
        if (folderText.empty()) {
            m_platform.showMessage("Please choose output folder");
            return;
        }
        m_outputFolder = normalisedOutputFolder(folderText, m_style);
        if (AheadPlatform* ahead = m_platform.workAhead()) {
            m_ahead = std::make_unique<WorkAhead>(m_controls, m_platform, *ahead, m_style,
                                                  m_outputFolder);
        }
        m_entryCount = m_controls.entryCount();
        int position = 0;
        for (int remaining = m_entryCount; remaining > 0; --remaining, ++position) {
            if (!convertEntry(position)) {
                return;
            }
        }
        m_controls.setStatusText("Done!");
    }

  private:
    // False when the run is to end at once, without "Done!".
    bool convertEntry(int position) {
        m_position = position;
        if (!m_platform.fileExists(m_controls.entryAt(position))) {
            m_platform.showMessage("Error: File " + m_controls.entryAt(position) +
                                   " does not exists!");
            return true;
        }
        if (!m_controls.mp3ToWavChecked()) {
            m_settings = lookUpSettings(m_controls, m_platform);
            if (!m_settings) {
                return false;
            }
        }
        const bool mp3ToMp3 = m_controls.mp3ToMp3Checked();

        pause(position, kFirstPauseMs);
        m_controls.setStatusText("Processing " + fileNameOf(m_controls.entryAt(position), m_style) +
                                 " (" + std::to_string(position + 1) + " of " +
                                 std::to_string(m_controls.entryCount()) + ")...");
        pause(position, kSecondPauseMs);

        // Nothing is dispatched from here to the end of the entry but inside a message box,
        // after which the entry is done; so one reading serves every use.
        const std::string source = m_controls.entryAt(position);
        return mp3ToMp3 ? convertTwice(position, source) : convertOnce(position, source);
    }

    bool convertOnce(int position, const std::string& source) {
        std::optional<CodecCall> call;
        if (m_controls.mp3ToWavChecked()) {
            call = mp3ToWavCall(m_platform.programFolder(), source, m_outputFolder, m_style);
        } else if (m_controls.wavToMp3Checked() && m_settings) {
            call = wavToMp3Call(m_platform.programFolder(), source, m_outputFolder, *m_settings,
                                m_style);
        }
        // The mode changed during the pauses to one this entry was not prepared for (no
        // settings resolved, or the two-step mode): it is not converted.
        if (!call) {
            m_platform.showMessage(couldNotConvert(source));
            return true;
        }
        if (overwritesBatchFile(position, source, call->output)) {
            return true;
        }
        const std::optional<CodecExit> exit =
            takeAhead({{*call}, source, call->output, {}}) ? CodecExit{} : runOwnCodec(*call);
        if (!exit) {
            m_platform.showMessage("CreateProcess failed.");
            return false;
        }
        if (!succeeded(*exit, call->output)) {
            m_platform.showMessage(couldNotConvert(source));
            return true;
        }
        m_written.push_back(call->output);
        if (m_controls.deleteSourcesChecked() && !isSameFile(source, call->output)) {
            m_platform.deleteFile(source);
        }
        return true;
    }

    bool convertTwice(int position, const std::string& source) {
        const std::string outputPath = m_outputFolder + fileNameOf(source, m_style);
        // Exact comparison; with the sound deletion rule it only ever keeps the source.
        const bool samePath = outputPath == source;
        if (overwritesBatchFile(position, source, outputPath)) {
            return true;
        }
        const std::optional<std::string> freeName = freeTemporaryName(fileNameOf(source, m_style));
        if (!freeName) {
            m_platform.showMessage(couldNotConvert(source));
            return true;
        }
        const std::string& temporaryName = *freeName;
        const std::string temporaryPath = m_outputFolder + temporaryName;

        const CodecCall decodeCall = decodeStepCall(m_platform.programFolder(), source,
                                                    m_outputFolder, m_style, temporaryName);
        if (m_settings && takeAhead({{decodeCall, encodeStepCall(m_platform.programFolder(), source,
                                                                 m_outputFolder, *m_settings,
                                                                 m_style, temporaryName)},
                                     source,
                                     outputPath,
                                     temporaryPath})) {
            // Both steps were made ahead through temporaries of their own: the name chosen
            // for ours was never used.
            const bool deleteSource = m_controls.deleteSourcesChecked();
            m_written.push_back(outputPath);
            if (deleteSource && !samePath && !isSameFile(source, outputPath)) {
                m_platform.deleteFile(source);
            }
            return true;
        }
        const std::optional<CodecExit> decoded = runOwnCodec(decodeCall, temporaryPath);
        const bool deleteSource = m_controls.deleteSourcesChecked();
        if (!decoded) {
            // The name was free before the decode step: whatever stands there is ours.
            m_platform.deleteFile(temporaryPath);
            m_platform.showMessage("CreateProcess failed.");
            return false;
        }
        if (!succeeded(*decoded, temporaryPath)) {
            m_platform.deleteFile(temporaryPath);
            m_platform.showMessage(couldNotConvert(source));
            return true;
        }

        const std::optional<CodecExit> encoded =
            runOwnCodec(encodeStepCall(m_platform.programFolder(), source, m_outputFolder,
                                       m_settings.value(), m_style, temporaryName));
        m_platform.deleteFile(temporaryPath);
        if (!encoded) {
            m_platform.showMessage("CreateProcess failed.");
            return false;
        }
        if (!succeeded(*encoded, outputPath)) {
            m_platform.showMessage(couldNotConvert(source));
            return true;
        }
        m_written.push_back(outputPath);
        if (deleteSource && !samePath && !isSameFile(source, outputPath)) {
            m_platform.deleteFile(source);
        }
        return true;
    }

    void pause(int position, std::uint32_t lengthMs) {
        if (!m_ahead) {
            pumpedPause(m_platform, lengthMs);
            return;
        }
        pumpedPause(
            m_platform, lengthMs, [this, position] { m_ahead->update(position); }, kAheadSliceMs);
    }

    bool takeAhead(const ConversionPlan& plan) {
        if (!m_ahead || m_platform.programFolder().empty()) {
            return false;
        }
        return m_ahead->take(plan);
    }

    // Without a program folder the codec's path would be relative, and whatever program of
    // that name stands in the current folder would run: that counts as a codec that cannot
    // be started.
    std::optional<CodecExit> startCodec(const CodecCall& call) {
        if (m_platform.programFolder().empty()) {
            return std::nullopt;
        }
        return m_platform.runCodec(withThreadShare(call));
    }

    // With work ahead the cores are shared between the codec runs in flight: the run's own
    // takes its share of the threads the jobs leave free, or one; without, the codec takes
    // them all. Nothing starts while it runs, so it holds none of the budget.
    CodecCall withThreadShare(CodecCall call) {
        if (AheadPlatform* ahead = m_platform.workAhead(); ahead != nullptr && m_ahead) {
            call.threads = std::max(
                1, ahead->codecBudget().shareFor(call.kind, m_controls.entryCount() - m_position));
        }
        return call;
    }

    // The run's own codec run. When it fails while jobs ahead hold space in the output folder
    // (a full disk among the causes), they are released and it runs once more before anything
    // is reported, so that work ahead never makes fail what one at a time would convert.
    std::optional<CodecExit> runOwnCodec(const CodecCall& call,
                                         const std::optional<std::string>& checked = {}) {
        const std::string& outputPath = checked ? *checked : call.output;
        std::optional<CodecExit> exit = startCodec(call);
        if (exit && !succeeded(*exit, outputPath) && m_ahead && m_ahead->release()) {
            exit = startCodec(call);
        }
        return exit;
    }

    bool succeeded(const CodecExit& exit, const std::string& outputPath) {
        return exit.exitedWithZero() && m_platform.fileExists(outputPath);
    }

    bool isSameFile(const std::string& a, const std::string& b) {
        return a == b || m_platform.sameFile(a, b);
    }

    // An output may replace its own source, but never a file that this run wrote before nor
    // another entry of the list as it stands now (entries added during a pause count): a
    // file that is there, or an entry this run has still to reach, which the output would
    // turn into a source of its own. An entry passed over whose file is not there blocks
    // nothing. Shows the message when it would.
    bool overwritesBatchFile(int position, const std::string& source,
                             const std::string& outputPath) {
        bool clash = false;
        for (const std::string& written : m_written) {
            clash = clash || isSameFile(written, outputPath);
        }
        const int count = m_controls.entryCount();
        for (int other = 0; other < count && !clash; ++other) {
            if (other == position) {
                continue;
            }
            const std::string entry = m_controls.entryAt(other);
            if (!isSameFile(entry, outputPath) || isSameFile(entry, source)) {
                continue;
            }
            const bool stillToCome = other > position && other < m_entryCount;
            clash = stillToCome || m_platform.fileExists(entry);
        }
        if (clash) {
            m_platform.showMessage("Error: Output file " + outputPath +
                                   " would overwrite another file of this batch!");
        }
        return clash;
    }

    // bak.wav, else the first of bak1.wav, bak2.wav, ... that no entry of the folder takes,
    // so that the temporary never replaces a file, folder or link the run did not create, nor
    // the entry's own output. nullopt when every name is taken.
    std::optional<std::string> freeTemporaryName(const std::string& outputName) {
        for (int number = 0; number < kTemporaryNames; ++number) {
            const std::string name =
                number == 0 ? std::string(kTemporaryName) : "bak" + std::to_string(number) + ".wav";
            if (name != outputName && !m_platform.nameTaken(m_outputFolder + name)) {
                return name;
            }
        }
        return std::nullopt;
    }

    BatchControls& m_controls;
    BatchPlatform& m_platform;
    const PathStyle& m_style;
    std::string m_outputFolder;
    // The number of entries the run reads at its start: the positions it will reach.
    int m_entryCount = 0;
    int m_position = 0;  // of the entry being converted
    // Between two resolutions the last values stand.
    std::optional<EncoderSettings> m_settings;
    std::vector<std::string> m_written;
    // Declared last, so that its jobs are stopped and removed first whichever way the run ends.
    std::unique_ptr<WorkAhead> m_ahead;
};

}  // namespace

void runBatch(BatchControls& controls, BatchPlatform& platform, const PathStyle& style) {
    BatchRun(controls, platform, style).run();
}

}  // namespace tembrel
