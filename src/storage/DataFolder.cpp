/*
 * Builds the add-on's per-user folder path from the environment's user data base and creates the
 * folder on demand.
 */
#include "storage/DataFolder.hpp"

#include "os/Files.hpp"

namespace {
const char kVendorFolder[] = "Mivo";
const char kProductFolder[] = "ArchiCAD";

std::string FolderUnder(const std::string& base) {
    return base + MivoOs::kPathSeparator + kVendorFolder + MivoOs::kPathSeparator + kProductFolder;
}

std::string BaseOrCurrent() {
    std::string base = MivoOs::UserDataBase();
    // Falls back to "." so the debug log and token store still get a relative folder.
    return base.empty() ? std::string(".") : base;
}
} // namespace

std::string DataFolder() {
    const std::string base = MivoOs::UserDataBase();
    return base.empty() ? std::string() : FolderUnder(base);
}

std::string DataFolderOrCurrent() {
    return FolderUnder(BaseOrCurrent());
}

void EnsureDataFolder() {
    const std::string base = BaseOrCurrent();
    // Creates the vendor folder first, then the product folder inside it.
    MivoOs::CreateFolder(base + MivoOs::kPathSeparator + kVendorFolder);
    MivoOs::CreateFolder(FolderUnder(base));
}

std::string PathInFolder(const std::string& folder, const char* fileName) {
    return folder + MivoOs::kPathSeparator + fileName;
}
