#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/codec_call.h"
#include "conversion/codec_calls.h"
#include "conversion/modes.h"
#include "conversion/path_style.h"
#include "conversion/ports.h"

namespace tembrel {

// Everything an entry's plan depends on besides its source and the path style. Work ahead
// keeps the plans it made while this stays the same.
struct PlanContext {
    std::optional<ConversionMode> mode;       // nullopt: no mode to convert in
    std::optional<EncoderSettings> settings;  // nullopt: none resolved or chosen
    std::string programFolder;                // ends with the separator; empty when unknown
    std::string outputFolder;                 // ends with the separator
    friend bool operator==(const PlanContext&, const PlanContext&) = default;
};

// What an entry runs and leaves: one codec call, or in the two-step mode the decode into the
// temporary and the encode from it. Its tail, once every step has succeeded, is the same for
// all: the output is recorded as written by the run, and the source is deleted when asked
// unless it is the output itself.
struct ConversionPlan {
    ConversionMode mode = ConversionMode::Mp3ToWav;
    std::string source;
    std::vector<CodecCall> steps;  // run in turn; each reads what the one before wrote
    std::string outputPath;        // the last step's output: the file the entry records
    std::string outputName;        // its name in the output folder
    std::string temporaryPath;     // the two steps' temporary; empty for one step

    bool twoSteps() const { return steps.size() == 2; }
};

// The plan for converting `source`: nullopt when the context calls for nothing (no mode, or
// settings missing in a mode that encodes). `temporaryName` is the two steps' temporary in
// the output folder.
std::optional<ConversionPlan> planConversion(const PlanContext& context, const std::string& source,
                                             const PathStyle& style,
                                             std::string_view temporaryName = kTemporaryName);

// The key under which work ahead files a plan and the run asks for it: the steps, with the
// two-step temporary (whose name depends on the folder at the moment the run reaches the
// entry) left out, so that plans made from the same context and source have the same key.
std::string planKey(const ConversionPlan& plan);

// The mode whose button is checked, the buttons read in the modes' order; nullopt when none is.
std::optional<ConversionMode> checkedMode(BatchControls& controls);

}  // namespace tembrel
