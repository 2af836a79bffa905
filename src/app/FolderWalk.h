// The files below a folder, for a batch: every regular file in it and in
// its folders, in name order. Links and special files (pipes, devices,
// sockets) are skipped and counted, never followed nor opened; encrypting
// takes every file but .vxo files, decrypting only .vxo files, and neither
// takes an unfinished output (a name ending ".incomplete-XXXXXX") that an
// interrupted run left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/FileRequest.h"

namespace vexo {

struct WalkCounts {
  std::size_t files = 0;    // handed to the caller
  std::int64_t bytes = 0;   // their lengths, when wanted
  std::size_t skipped = 0;  // links, special files, files the job does not take
};

struct WalkCalls {
  // A file to take, with its length (-1 when `lengths` is false); false
  // stops the walk.
  std::function<bool(const std::string& path, std::int64_t length)> file;
  // Whether lengths are wanted; without them a file the listing names as
  // regular is not looked at again.
  bool lengths = true;
  // A folder below that cannot be read (the walk goes on without it).
  std::function<void(const std::string& path)> unreadable;
};

// Whether a job of this kind takes a file of this name.
bool WalkTakes(JobCode job, std::string_view name);

// Walks `folder` (a link named here is followed; none below it). False when
// `folder` itself cannot be read as a folder, or the walk was stopped.
bool WalkFolder(const std::string& folder, JobCode job, const WalkCalls& calls, WalkCounts& counts);

}  // namespace vexo
