#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// Runs work(begin, end) over [0, count) in chunks on worker threads of a pool
// of its own (so that a caller already running on a shared pool cannot starve
// it), and calls tick() on the calling thread about every tenth of a second
// and once at the end. Returns when every chunk is done. A data-parallel loop
// inside a run's work (it blocks its caller): never call it on the GUI thread.
void runInChunks(qint64 count, qint64 chunk, const std::function<void(qint64 begin, qint64 end)> &work,
                 const std::function<void()> &tick = {});

// Hands `scratch` to the same pool to be destroyed there: a run's answer does
// not wait for the freeing of its working tables (thousands of small blocks).
void releaseInBackground(std::shared_ptr<void> scratch);
