/*
 * Turns the window's convert and add-folder requests into calls on the conversion core. Both go
 * through ports settled once at construction, the caller's or ones owned here, so successive runs
 * share one platform.
 */
#include "wiring/conversion_actions.h"

#include "conversion/batch_run.h"
#include "conversion/folder_entries.h"
#include "wiring/batch_adapters.h"
#include "wiring/native_path_style.h"

namespace tembrel {

namespace {

template <typename Port, typename Real, typename... Arguments>
Port& ownUnlessGiven(Port* given, std::unique_ptr<Port>& own, Arguments&... arguments) {
    if (given == nullptr) {
        own = std::make_unique<Real>(arguments...);
        given = own.get();
    }
    return *given;
}

}  // namespace

// The owning pointers are declared before the references, so they already exist, empty, when the
// helper fills them through its reference parameter.
ConversionActions::ConversionActions(Application& application, BatchPlatform* platform,
                                     DirectorySearch* search)
    : m_platform(ownUnlessGiven<BatchPlatform, ToolkitBatchPlatform>(platform, m_ownPlatform,
                                                                     application)),
      m_search(ownUnlessGiven<DirectorySearch, SystemDirectorySearch>(search, m_ownSearch)) {}

ConversionActions::~ConversionActions() = default;

void ConversionActions::convert(MainWindow& window) {
    MainWindowControls controls(window);
    runBatch(controls, m_platform, nativePathStyle());
}

std::vector<std::string> ConversionActions::folderEntries(const QString& folder,
                                                          ConversionMode mode) {
    // Qualified because the member of the same name hides the free function.
    return tembrel::folderEntries(folder.toUtf8().toStdString(), mode, nativePathStyle(), m_search);
}

}  // namespace tembrel
