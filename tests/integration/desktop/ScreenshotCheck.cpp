// desktop_screenshot_check DIR: every PNG in DIR is a picture of a desktop with the Mivo panel on
// it. Not blank: many colours, none covering most of the screen. The panel shown: the service page's
// paper colour over a good part of a palette's area, and the brand colour of its logo and buttons.
// Exit 0 when every file passes (and there is at least one), 1 otherwise.

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

constexpr unsigned kPaper = 0xF4EFE8; // the page's background
constexpr unsigned kBrand = 0xFF6B35; // its logo and main buttons

bool Check(const std::string& path) {
    GError* error = nullptr;
    GdkPixbuf* pixels = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (pixels == nullptr) {
        std::printf("%s: cannot read: %s\n", path.c_str(), error != nullptr ? error->message : "?");
        if (error != nullptr) g_error_free(error);
        return false;
    }
    const int width = gdk_pixbuf_get_width(pixels), height = gdk_pixbuf_get_height(pixels);
    const int channels = gdk_pixbuf_get_n_channels(pixels), stride = gdk_pixbuf_get_rowstride(pixels);
    const guchar* data = gdk_pixbuf_read_pixels(pixels);
    std::map<unsigned, long> colours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const guchar* p = data + y * stride + x * channels;
            ++colours[(unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2]];
        }
    g_object_unref(pixels);
    const long total = long(width) * height;
    long commonest = 0;
    for (const auto& c : colours)
        commonest = std::max(commonest, c.second);
    const long paper = colours.count(kPaper) ? colours[kPaper] : 0;
    const long brand = colours.count(kBrand) ? colours[kBrand] : 0;
    const bool varied = colours.size() >= 200 && commonest * 10 <= total * 8;
    // The page's paper shows between its cards, pictures and buttons: a tenth of the palette at least.
    const bool panel = paper >= 480L * 720 / 10 && brand >= 300;
    std::printf("%s: %dx%d, %zu colours, commonest %.0f%%, page paper %ld px, brand %ld px: %s\n",
                path.c_str(), width, height, colours.size(), 100.0 * commonest / total, paper, brand,
                !varied  ? "BLANK"
                : !panel ? "NO PANEL"
                         : "ok");
    return varied && panel;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: desktop_screenshot_check DIR\n");
        return 2;
    }
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(argv[1])) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
                files.push_back(std::string(argv[1]) + "/" + name);
        }
        ::closedir(dir);
    }
    std::sort(files.begin(), files.end());
    bool ok = !files.empty();
    if (files.empty()) std::printf("no screenshots in %s\n", argv[1]);
    for (const std::string& file : files)
        ok = Check(file) && ok;
    return ok ? 0 : 1;
}
