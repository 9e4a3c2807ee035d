#pragma once
// Exact copies of an export's inputs, with their own records and sidecar folders, so
// every record leads back through a chain to the first inputs.

#include <string>

#include "core/result.h"
#include "services/provenance/args.h"
#include "services/provenance/receipt.h"

namespace kx::provenance {

// Copies a regular file, or a folder recursively in name order. Links and special files
// are refused, never followed, so an archive cannot smuggle in a file from elsewhere.
Result<void> copyMediaEvidence(const std::string& source, const std::string& destination);

// Archives the file inputs of `args` into the sidecar folder of its last element and
// resets `receipt` to an export's record with those sources.
Result<void> archiveMediaInputs(const Args& args, MediaReceipt& receipt);

}  // namespace kx::provenance
