#pragma once

#include "jobs/batchtypes.h"

#include <atomic>
#include <functional>

namespace cadre {

using ReadProgress = std::function<void(ReadPhase phase, int done, int total)>;

// Reads every form of the input folder (Word forms, .doc ones converted first, or LRMX files)
// into one entry per file, in sorted path order. A file that fails is marked on its entry and
// the batch goes on; after a cancel request every remaining file is still listed, marked
// cancelled. Throws Error (DocConversionError when no .doc converter is usable) for what stops
// the whole batch. progress runs on the calling thread.
JobResult runReadJob(const BatchOptions &options, const std::atomic<bool> &cancel,
                     const ReadProgress &progress);

} // namespace cadre
