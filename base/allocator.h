#pragma once

namespace cadre {

// Lets the allocator keep large freed blocks for the next form instead of handing them back to
// the system. Every form of a batch allocates the same few large buffers (the decoded photo,
// the canvas, its PNG rows, the document's bytes); by default glibc maps and unmaps each of
// them, and the kernel zeroes fresh pages every time, which cost a tenth of an export's time.
// Called once at the start of a program that runs batches; a no-op where glibc is not used.
void keepLargeBlocksForReuse();

} // namespace cadre
