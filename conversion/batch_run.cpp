#include "conversion/batch_run.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "conversion/ahead/work_ahead.h"
#include "conversion/conversion_plan.h"
#include "conversion/modes.h"
#include "conversion/names.h"
#include "conversion/pumped_pause.h"
#include "conversion/settings_lookup.h"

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
        // The steps are chosen here, before the pauses; the single-run mode after them.
        const bool twoSteps = m_controls.mp3ToMp3Checked();

        pause(position, kFirstPauseMs);
        m_controls.setStatusText("Processing " + fileNameOf(m_controls.entryAt(position), m_style) +
                                 " (" + std::to_string(position + 1) + " of " +
                                 std::to_string(m_controls.entryCount()) + ")...");
        pause(position, kSecondPauseMs);

        // Nothing is dispatched from here to the end of the entry but inside a message box,
        // after which the entry is done; so one reading serves every use.
        const std::string source = m_controls.entryAt(position);
        const PlanContext context = entryContext(twoSteps);
        const std::optional<ConversionPlan> plan = planConversion(context, source, m_style);
        // The mode changed during the pauses to one this entry was not prepared for (no
        // settings resolved, or the two-step mode): it is not converted.
        if (!plan) {
            m_platform.showMessage(couldNotConvert(source));
            return true;
        }
        return convert(position, context, *plan);
    }

    // What the entry is converted by: the two steps when they were chosen before the pauses,
    // else the single-run mode checked now with the settings last resolved.
    PlanContext entryContext(bool twoSteps) {
        PlanContext context;
        if (twoSteps) {
            context.mode = ConversionMode::Mp3ToMp3;
        } else if (const std::optional<ConversionMode> mode = checkedMode(m_controls);
                   mode != ConversionMode::Mp3ToMp3) {
            context.mode = mode;
        }
        context.settings = m_settings;
        context.programFolder = m_platform.programFolder();
        context.outputFolder = m_outputFolder;
        return context;
    }

    // Runs the plan's steps, or takes what work ahead made for them, then its tail.
    bool convert(int position, const PlanContext& context, ConversionPlan plan) {
        if (overwritesBatchFile(position, plan.source, plan.outputPath)) {
            return true;
        }
        if (plan.twoSteps()) {
            const std::optional<std::string> temporaryName = freeTemporaryName(plan.outputName);
            if (!temporaryName) {
                m_platform.showMessage(couldNotConvert(plan.source));
                return true;
            }
            plan = planConversion(context, plan.source, m_style, *temporaryName).value();
        }
        // Made ahead through temporaries of its own: the two steps' temporary chosen here was
        // never used.
        const WorkAhead::Taken taken = takeAhead(plan);
        if (taken == WorkAhead::Taken::Failure) {
            m_platform.showMessage(couldNotConvert(plan.source));
            return true;
        }
        if (taken == WorkAhead::Taken::Nothing) {
            switch (runSteps(plan)) {
                case StepsOutcome::NotStarted:
                    m_platform.showMessage("CreateProcess failed.");
                    return false;
                case StepsOutcome::Failed:
                    m_platform.showMessage(couldNotConvert(plan.source));
                    return true;
                case StepsOutcome::Succeeded:
                    break;
            }
        }
        m_written.push_back(plan.outputPath);
        if (m_controls.deleteSourcesChecked() && !isSameFile(plan.source, plan.outputPath)) {
            m_platform.deleteFile(plan.source);
        }
        return true;
    }

    enum class StepsOutcome { Succeeded, Failed, NotStarted };

    // Each step in turn, up to the first that fails. The two steps' temporary was free before
    // the first: whatever stands there afterwards is the run's own and is removed.
    StepsOutcome runSteps(const ConversionPlan& plan) {
        StepsOutcome outcome = StepsOutcome::Succeeded;
        for (const CodecCall& step : plan.steps) {
            const std::optional<CodecExit> exit = runOwnCodec(step);
            if (!exit) {
                outcome = StepsOutcome::NotStarted;
                break;
            }
            if (!succeeded(*exit, step.output)) {
                outcome = StepsOutcome::Failed;
                break;
            }
        }
        if (!plan.temporaryPath.empty()) {
            m_platform.deleteFile(plan.temporaryPath);
        }
        return outcome;
    }

    void pause(int position, std::uint32_t lengthMs) {
        if (!m_ahead) {
            pumpedPause(m_platform, lengthMs);
            return;
        }
        pumpedPause(
            m_platform, lengthMs, [this, position] { m_ahead->update(position); }, kAheadSliceMs);
    }

    WorkAhead::Taken takeAhead(const ConversionPlan& plan) {
        if (!m_ahead || m_platform.programFolder().empty()) {
            return WorkAhead::Taken::Nothing;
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
        call.place = m_position;
        if (AheadPlatform* ahead = m_platform.workAhead(); ahead != nullptr && m_ahead) {
            call.threads = std::max(
                1, ahead->codecBudget().shareFor(call.kind, m_controls.entryCount() - m_position));
        }
        return call;
    }

    // The run's own codec run. When it finds the disk full while jobs ahead hold space there,
    // they are released and it runs once more before anything is reported, so that work ahead
    // never makes fail what one at a time would convert. Any other failure is the entry's own:
    // it is reported as it is, and the work ahead for the entries after it stays.
    std::optional<CodecExit> runOwnCodec(const CodecCall& call) {
        std::optional<CodecExit> exit = startCodec(call);
        if (exit && exit->diskFull() && m_ahead && m_ahead->release()) {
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
