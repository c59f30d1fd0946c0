/*
 * Deletes the window's leftover temporaries from a folder, leaving a file in place when its
 * deletion fails.
 */
#include "common/process_owner.h"
#include "common/temporary_names.h"
#include "platform/directory_search.h"
#include "platform/files.h"

namespace tembrel::platform {

void removeStaleTemporaries(const std::string& folder) {
    const common::TemporaryOwner us = common::thisProcess();
    for (const std::string& name :
         searchDirectory(folder + std::string(common::kWindowTemporaries.prefix) + "*" +
                         std::string(common::kWindowTemporaries.suffix))) {
        // The wildcard matches on prefix and suffix alone, so a user's file could fit it; this
        // check of the whole name decides.
        if (common::isStaleTemporaryName(name, common::kWindowTemporaries, us,
                                         common::processGone)) {
            deleteFile(folder + name);
        }
    }
}

}  // namespace tembrel::platform
