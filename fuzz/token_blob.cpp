// Opening the sealed token. A token is sealed once at start under a key in this process's own
// folder; after that no blob but that one may ever open, whatever its bytes or length, and nothing
// may crash on the way. The first input byte chooses how the rest is used:
//   0: as a whole blob, opened with the token's entropy;
//   1: as edits (position, mask) to the real blob, then opened; only the unchanged blob opens;
//   2: as the two token files ("token.dat" and "token.exp", split at the first NUL), then LoadToken,
//      which gives the token only when "token.dat" is the real blob (an empty first part stands for
//      it) and the expiry has not passed.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "FuzzSupport.hpp"
#include "account/TokenStore.hpp"
#include "os/DataProtection.hpp"

namespace {

using MivoFuzz::Shown;

// The token store binds its blobs to this entropy.
const std::string kEntropy = "VOVizavu.Mivo.token.v1";
const std::string kToken = "fuzz-token-7fc1e0d2";
std::string g_blob;

std::string ReadFileBytes(const std::string& path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

void CheckOpen(const std::string& blob) {
    std::string plain = "untouched";
    const bool opened = MivoOs::UnprotectData(blob, kEntropy, plain);
    if (blob == g_blob) {
        FUZZ_CHECK(opened && plain == kToken, "the real blob no longer opens");
    } else {
        FUZZ_CHECK(!opened, "a forged blob of %zu bytes opened to \"%s\"", blob.size(), Shown(plain).c_str());
        FUZZ_CHECK(plain == "untouched", "a failed open wrote its output");
    }
    std::string other;
    FUZZ_CHECK(!MivoOs::UnprotectData(blob, kEntropy + "x", other), "a blob opened with other entropy");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& base = MivoFuzz::PrivateFolder();
    ::setenv("LOCALAPPDATA", base.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    SaveToken(GS::UniString(kToken), 90);
    g_blob = ReadFileBytes(TokenDataPath());
    FUZZ_CHECK(!g_blob.empty() && LoadToken() == kToken.c_str(), "cannot seal a token in %s", base.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(MivoFuzz::AsText(data + 1, size - 1));
    switch (data[0] % 3) {
    case 0:
        CheckOpen(rest);
        break;
    case 1: {
        std::string blob = g_blob;
        for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
            const auto position = static_cast<unsigned char>(rest[i]);
            const auto mask = static_cast<unsigned char>(rest[i + 1]);
            if (position == 0xFF) {
                blob.resize(mask % (g_blob.size() + 8)); // cut short or lengthened with zeros
            } else if (position < blob.size()) {
                blob[position] = static_cast<char>(blob[position] ^ mask);
            }
        }
        CheckOpen(blob);
        break;
    }
    default: {
        const std::size_t split = rest.find('\0');
        // An empty first part stands for the real blob, so that the expiry's reading is reached.
        std::string dat = rest.substr(0, split);
        if (dat.empty()) dat = g_blob;
        const std::string exp = split == std::string::npos ? std::string() : rest.substr(split + 1);
        FUZZ_CHECK(WriteWholeFile(TokenDataPath(), dat.data(), dat.size()), "cannot write the token file");
        FUZZ_CHECK(WriteWholeFile(TokenExpiryPath(), exp.data(), exp.size()), "cannot write the expiry file");
        const GS::UniString token = LoadToken();
        if (dat != g_blob) {
            FUZZ_CHECK(token.IsEmpty(), "a forged token file gave the token \"%s\"",
                       Shown(token.Utf8()).c_str());
        } else {
            // The real blob gives the token unless the expiry names a past second (text that is not
            // a positive number means no expiry).
            const long long expiry = std::strtoll(exp.c_str(), nullptr, 10);
            const bool expired =
                !exp.empty() && expiry > 0 && static_cast<long long>(std::time(nullptr)) >= expiry;
            FUZZ_CHECK(token == (expired ? "" : kToken.c_str()),
                       "the real blob with expiry \"%s\" gave \"%s\"", Shown(exp).c_str(),
                       Shown(token.Utf8()).c_str());
        }
        break;
    }
    }
    return 0;
}
