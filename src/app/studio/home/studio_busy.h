#pragma once

#include "base/loading_manager.h"

// The busy overlay for as long as this lives (an import, an export).
struct StudioBusy {
    StudioBusy() { LoadingManager::show(); }
    ~StudioBusy() { LoadingManager::dismiss(); }
    StudioBusy(const StudioBusy &) = delete;
    StudioBusy &operator=(const StudioBusy &) = delete;
};
