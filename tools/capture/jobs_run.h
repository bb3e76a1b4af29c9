// A capture split over processes of this program on this machine: each
// renders one segment of the span with its share of the processors, and the
// parts are joined once all have finished.
#pragma once

#include "tools/capture/capture_options.h"

#include <string>
#include <vector>

namespace Kovra::capture {

// llvmpipe's threads for each of `jobs` processes sharing `processors`: all
// of them used, the shares differing by at most one, at least one each.
std::vector<int> threadShares(int processors, int jobs);

// arguments: the command line as given, passed on to the processes without
// --jobs and --out. Throws CaptureError when a process fails (the others are
// ended) or the join does; returns 0.
int runJobs(const CaptureOptions& options, const std::vector<std::string>& arguments, const std::string& soundtrack);

} // namespace Kovra::capture
