/*
 * Stores provider output on disk by making a unique folder, letting a callback fill one file in
 * it, then writing the provenance record beside that file. The in-memory variants wrap their bytes
 * in such a callback, so folder creation, clean-up and recording happen in one place. The record
 * comes last because its digest is read back from the finished file.
 */
#include "services/provenance/generated_output.h"

#include <filesystem>

#include "core/data_dir.h"
#include "core/files.h"
#include "services/provenance/receipt.h"

namespace kx::provenance {

Result<std::string> writeGeneratedOutputWith(const std::string& root, const std::string& prefix, const std::string& name,
                                             const std::function<Result<void>(const std::string& path)>& produce,
                                             std::string_view origin) {
  TRY_WITH(makeDirs(root, 0755), "create generated output root");
  std::string folder = TRY_WITH(createUniqueDir(root, prefix + "-"), "create output directory");

  // Keeping only the last path element turns a name such as "a/b.png" into "b.png", inside the new
  // folder.
  std::string path = folder + "/" + std::filesystem::path(name).filename().string();
  if (auto produced = produce(path); !produced) {
    // The error-code overload keeps a failed removal from replacing the producer's own error.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return std::unexpected(produced.error());
  }
  MediaReceipt receipt{1, origin.empty() ? prefix : std::string(origin), kProviderOperation, "", {}, kProviderCredentials};
  TRY_WITH(saveMediaReceipt(path, receipt), "provider output saved but provenance failed");
  return path;
}

Result<std::string> writeGeneratedOutputAt(const std::string& root, const std::string& prefix,
                                           const std::string& name, std::string_view data) {
  return writeGeneratedOutputWith(root, prefix, name, [&](const std::string& path) -> Result<void> {
    TRY_WITH(replaceFileAtomic(path, data, 0644), "write output");
    return {};
  });
}

Result<std::string> writeGeneratedOutput(const std::string& prefix, const std::string& name, std::string_view data) {
  return writeGeneratedOutputAt(generatedOutputRoot(), prefix, name, data);
}

std::string generatedOutputRoot() { return (std::filesystem::path(DataDir()) / "generated").string(); }

}  // namespace kx::provenance
