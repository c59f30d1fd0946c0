#pragma once

#include <memory>
#include <string>
#include <vector>

#include "conversion/ports.h"
#include "ui/main_window.h"

namespace tembrel {

class Application;

// "Convert" and "<Add Folder" carried out by the conversion core: the batch run over the
// window's controls with this platform, and the folder's entries from this search.
class ConversionActions : public MainWindowActions {
  public:
    // platform, search: what tests answer in their place; null: the system's own. Either must
    // outlive the actions, and application must too.
    explicit ConversionActions(Application& application, BatchPlatform* platform = nullptr,
                               DirectorySearch* search = nullptr);
    ~ConversionActions() override;

    void convert(MainWindow& window) override;
    std::vector<std::string> folderEntries(const QString& folder, ConversionMode mode) override;

  private:
    std::unique_ptr<BatchPlatform> m_ownPlatform;
    std::unique_ptr<DirectorySearch> m_ownSearch;
    BatchPlatform& m_platform;
    DirectorySearch& m_search;
};

}  // namespace tembrel
