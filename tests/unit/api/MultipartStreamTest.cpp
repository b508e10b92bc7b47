// The upload body produced while it is sent must be the body built whole, byte for byte, however
// the sender asks for it; bodies it cannot produce that way are handed back to the whole build.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "api/FormFields.hpp"
#include "api/Multipart.hpp"
#include "net/Base64.hpp"

namespace {

std::string RandomBytes(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Reads the whole stream in pieces of at most room bytes.
std::string ReadAll(MivoMultipartStream& stream, std::size_t room) {
    std::string body, piece(room, '\0');
    for (std::size_t got; (got = stream.Read(&piece[0], room)) != 0;)
        body.append(piece, 0, got);
    return body;
}

TEST(MultipartStream, ProducesTheWholeBodyByteForByteWhateverThePieceSize) {
    // An image over several decoding pieces with a remainder, a data URL, padding, file fields of which
    // one decodes to nothing (left out), text fields with CR/LF and quotes.
    const std::string capture = Base64Encode(RandomBytes(700001, 1));
    const std::string dataUrl = "data:image/png;base64," + Base64Encode(RandomBytes(70000, 2));
    const struct {
        const char* name;
        bool captureFlag;
        std::string image;
        std::vector<std::pair<std::string, std::string>> files;
    } cases[] = {
        {"capture and files",
         true,
         capture,
         {{"style", Base64Encode("STYLE!")}, {"empty", "===="}, {"mask", "TQ"}}},
        {"data URL", true, dataUrl, {}},
        {"files only", false, capture, {{"ref", dataUrl}}},
        {"nothing but text", false, "", {}},
    };
    for (const auto& c : cases) {
        FormFieldSet set;
        set.captureFlag = c.captureFlag;
        set.imageData = c.image;
        set.imageMimeType = "image/png";
        set.fileFields = c.files;
        set.fileTypes = {{"style", "image/webp"}};
        set.textFields = {{"prompt", "a \"red\"\r\nhouse"}, {"steps", "30"}};
        std::string whole;
        GS::UniString error;
        ASSERT_TRUE(BuildMultipartBody(set, whole, error)) << c.name;
        for (std::size_t room : {std::size_t(1), std::size_t(3), std::size_t(4096), std::size_t(1) << 20}) {
            MivoMultipartStream stream;
            ASSERT_EQ(MivoMultipartStream::Outcome::Ready, stream.Prepare(set, error)) << c.name;
            EXPECT_EQ(whole.size(), stream.Size()) << c.name;
            const std::string streamed = ReadAll(stream, room);
            EXPECT_TRUE(streamed == whole) << c.name << ", pieces of " << room;
            EXPECT_EQ(0u, stream.Read(&whole[0], 1)) << "nothing after the end";
        }
    }
}

TEST(MultipartStream, ImagesNotInPlainBase64GoToTheWholeBuildAndEmptyCapturesFail) {
    const struct {
        const char* image;
        const char* file;
        MivoMultipartStream::Outcome outcome;
    } cases[] = {
        {"QU\nJD", "", MivoMultipartStream::Outcome::NotPlain},       // a line break in the capture
        {"QUJD", "U1RZ\r\n", MivoMultipartStream::Outcome::NotPlain}, // or in a file field
        {"QQ==xyz", "", MivoMultipartStream::Outcome::NotPlain},      // text after the padding
        {"====", "", MivoMultipartStream::Outcome::Failed},           // decodes to nothing
        {"data:image/png;base64,", "", MivoMultipartStream::Outcome::Failed},
        {"Q", "", MivoMultipartStream::Outcome::Failed},       // six bits: no byte
        {"QUJD", "====", MivoMultipartStream::Outcome::Ready}, // an empty file is left out
    };
    for (const auto& c : cases) {
        FormFieldSet set;
        set.captureFlag = true;
        set.imageData = c.image;
        if (*c.file != '\0') set.fileFields = {{"f", c.file}};
        MivoMultipartStream stream;
        GS::UniString error;
        EXPECT_EQ(c.outcome, stream.Prepare(set, error)) << c.image << " / " << c.file;
        EXPECT_EQ(c.outcome == MivoMultipartStream::Outcome::Failed ? "Image decode failed" : "",
                  error.Utf8())
            << c.image;
    }
}

} // namespace
