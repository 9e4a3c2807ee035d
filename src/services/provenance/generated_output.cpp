#include "services/provenance/generated_output.h"

#include <filesystem>

#include "core/files.h"
#include "services/data_dir.h"
#include "services/provenance/receipt.h"

namespace kx::provenance {

Result<std::string> writeGeneratedOutputAt(const std::string& root, const std::string& prefix,
                                           const std::string& name, std::string_view data) {
  if (auto made = makeDirs(root, 0755); !made) return std::unexpected(made.error().wrap("create generated output root"));
  auto folder = createUniqueDir(root, prefix + "-");
  if (!folder) return std::unexpected(folder.error().wrap("create output directory"));

  std::string path = *folder + "/" + std::filesystem::path(name).filename().string();
  if (auto written = replaceFileAtomic(path, data, 0644); !written) {
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
    return std::unexpected(written.error().wrap("write output"));
  }
  MediaReceipt receipt{1, prefix, kProviderOperation, "", {}, kProviderCredentials};
  if (auto saved = saveMediaReceipt(path, receipt); !saved) {
    return std::unexpected(saved.error().wrap("provider output saved but provenance failed"));
  }
  return path;
}

Result<std::string> writeGeneratedOutput(const std::string& prefix, const std::string& name, std::string_view data) {
  return writeGeneratedOutputAt((std::filesystem::path(DataDir()) / "generated").string(), prefix, name, data);
}

}  // namespace kx::provenance
