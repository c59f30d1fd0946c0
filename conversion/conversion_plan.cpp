/*
 * Builds the codec calls that convert one source, and reduces such a plan to a text key. The run
 * and the work ahead both plan through planConversion, so their keys match when their calls do,
 * whatever temporary lies between the steps. The mode in the context can be read from the controls
 * with checkedMode.
 */
#include "conversion/conversion_plan.h"

#include "conversion/names.h"

namespace tembrel {

namespace {

// The length in front keeps neighbouring fields apart: "ab", "c" gives 2:ab1:c, but "a", "bc"
// gives 1:a2:bc.
void appendField(std::string& key, const std::string& field) {
    key += std::to_string(field.size());
    key += ':';
    key += field;
}

bool modeChecked(BatchControls& controls, ConversionMode mode) {
    switch (mode) {
        case ConversionMode::Mp3ToWav:
            return controls.mp3ToWavChecked();
        case ConversionMode::WavToMp3:
            return controls.wavToMp3Checked();
        case ConversionMode::Mp3ToMp3:
            return controls.mp3ToMp3Checked();
    }
    // Reached only by a value outside the enumeration.
    return false;
}

}  // namespace

std::optional<ConversionPlan> planConversion(const PlanContext& context, const std::string& source,
                                             const PathStyle& style,
                                             std::string_view temporaryName) {
    // Decoding alone needs no settings; the other modes dereference them below.
    if (!context.mode || (*context.mode != ConversionMode::Mp3ToWav && !context.settings)) {
        return std::nullopt;
    }
    ConversionPlan plan;
    plan.mode = *context.mode;
    plan.source = source;
    const std::string& program = context.programFolder;
    const std::string& folder = context.outputFolder;
    switch (plan.mode) {
        case ConversionMode::Mp3ToWav:
            plan.steps = {mp3ToWavCall(program, source, folder, style)};
            break;
        case ConversionMode::WavToMp3:
            plan.steps = {wavToMp3Call(program, source, folder, *context.settings, style)};
            break;
        case ConversionMode::Mp3ToMp3: {
            const std::string temporary(temporaryName);
            plan.temporaryPath = folder + temporary;
            plan.steps = {
                decodeStepCall(program, source, folder, style, temporary),
                encodeStepCall(program, source, folder, *context.settings, style, temporary)};
            break;
        }
    }
    // With two steps the first writes only the temporary, so the result is the last step's output.
    plan.outputPath = plan.steps.back().output;
    plan.outputName = outputNameOf(source, plan.mode, style);
    return plan;
}

std::string planKey(const ConversionPlan& plan) {
    std::string key;
    // Blanks the temporary's path, so that plans through bak.wav and bak1.wav get the same key.
    const auto path = [&plan](const std::string& text) {
        return text == plan.temporaryPath && !plan.temporaryPath.empty() ? std::string() : text;
    };
    for (const CodecCall& call : plan.steps) {
        key += call.kind == CodecKind::Decode ? 'd' : 'e';
        appendField(key, call.program);
        appendField(key, path(call.input));
        appendField(key, path(call.output));
        // Quality and bitrate count only for an encode.
        if (call.kind == CodecKind::Encode) {
            appendField(key, std::to_string(call.quality));
            appendField(key, std::to_string(call.bitrate));
        }
        key += ';';
    }
    return key;
}

std::optional<ConversionMode> checkedMode(BatchControls& controls) {
    // The other overload sees the controls only as a yes-or-no question per mode.
    return checkedMode([&controls](ConversionMode mode) { return modeChecked(controls, mode); });
}

}  // namespace tembrel
