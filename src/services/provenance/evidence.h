#pragma once
// Exact copies of an export's inputs, with their own records and sidecar folders, so
// every record leads back through a chain to the first inputs.

#include <stop_token>
#include <string>

#include "core/result.h"
#include "services/provenance/args.h"
#include "services/provenance/receipt.h"

namespace kx::provenance {

// Copies a regular file, or a folder recursively in name order. Links and special files
// are refused, never followed, so an archive cannot smuggle in a file from elsewhere.
// Every copy stops with "copy cancelled" once `stop` or the shutdown fires.
Result<void> copyMediaEvidence(const std::string& source, const std::string& destination,
                               const std::stop_token& stop = {});

// Archives the file inputs of `args` into the sidecar folder of its last element and
// resets `receipt` to an export's record with those sources. An input's own record is read
// only when it is a regular file of at most 1 MiB.
Result<void> archiveMediaInputs(const Args& args, MediaReceipt& receipt, const std::stop_token& stop = {});

}  // namespace kx::provenance
