#pragma once

#include "conversion/path_style.h"

namespace tembrel {

// How paths are spelt where the window runs (one implementation per platform).
PathStyle nativePathStyle();

}  // namespace tembrel
