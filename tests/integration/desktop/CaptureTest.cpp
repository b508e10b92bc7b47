// View capture in the desktop host: what the page receives is the picture the person sees in the
// model window, pixel for pixel for the floor plan (PNG), within JPEG's loss for the 3D view.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "DesktopFixture.hpp"

using namespace DesktopTest;

namespace {

struct Picture {
    GdkPixbuf* pixels = nullptr;
    ~Picture() {
        if (pixels != nullptr) g_object_unref(pixels);
    }
};

// Mean absolute difference per channel over the whole picture (255: the largest); -1 for sizes that
// differ.
double MeanDifference(GdkPixbuf* a, GdkPixbuf* b) {
    const int width = gdk_pixbuf_get_width(a);
    const int height = gdk_pixbuf_get_height(a);
    if (width != gdk_pixbuf_get_width(b) || height != gdk_pixbuf_get_height(b)) return -1;
    const int na = gdk_pixbuf_get_n_channels(a), nb = gdk_pixbuf_get_n_channels(b);
    const int sa = gdk_pixbuf_get_rowstride(a), sb = gdk_pixbuf_get_rowstride(b);
    const guchar* pa = gdk_pixbuf_read_pixels(a);
    const guchar* pb = gdk_pixbuf_read_pixels(b);
    double total = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                total += std::abs(int(pa[y * sa + x * na + c]) - int(pb[y * sb + x * nb + c]));
    return total / (double(width) * height * 3);
}

class Capture : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        ASSERT_TRUE(StartService()) << service->Error();
        // A page of its own would answer receiveCapture itself; this one leaves it to the test.
        Serve("/api/plugin/ui", "<!DOCTYPE html><html><body>capture</body></html>", 2);
        DG::Host::DefinePageFunction("receiveCapture", [this](const std::string& arguments) {
            received.push_back(arguments);
            return std::string();
        });
        OpenPanel();
    }

    // The page asks for a capture; the picture it got and its MIME type.
    void CaptureInPage(Picture* picture, std::string* mime) {
        const std::size_t before = received.size();
        Eval("sketchup.captureView(); true");
        ASSERT_TRUE(RunUntil([&] { return received.size() > before; }));
        // ["<Base64>","<MIME type>"]: neither needs escapes in JSON.
        std::vector<std::string> items;
        const std::string& text = received.back();
        for (std::size_t open = text.find('"'); open != std::string::npos; open = text.find('"', open + 1)) {
            const std::size_t close = text.find('"', open + 1);
            ASSERT_NE(close, std::string::npos) << text.substr(0, 80);
            items.push_back(text.substr(open + 1, close - open - 1));
            open = close;
        }
        ASSERT_EQ(items.size(), 2u) << text.substr(0, 80);
        *mime = items[1];
        gsize size = 0;
        guchar* bytes = g_base64_decode(items[0].c_str(), &size);
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        ASSERT_TRUE(gdk_pixbuf_loader_write(loader, bytes, size, nullptr));
        ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
        picture->pixels = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
        g_object_unref(loader);
        g_free(bytes);
    }

    // What the screen shows in the model view's area now.
    void Screen(Picture* picture) {
        Settle();
        desktop->Window().WaitUntilDrawn();
        const GdkRectangle area = desktop->Window().ViewArea();
        ASSERT_GT(area.width, 100);
        picture->pixels = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area.x, area.y,
                                                     area.width, area.height);
        ASSERT_NE(picture->pixels, nullptr);
    }

    std::vector<std::string> received;
};

TEST_F(Capture, EachViewIsThePictureOnTheScreen) {
    desktop->Window().ShowWindowType(1);
    Picture plan, planScreen;
    std::string mime;
    CaptureInPage(&plan, &mime);
    EXPECT_EQ(mime, "image/png");
    Screen(&planScreen);
    EXPECT_EQ(MeanDifference(plan.pixels, planScreen.pixels), 0.0);

    desktop->Window().ShowWindowType(4);
    Picture model, modelScreen;
    CaptureInPage(&model, &mime);
    EXPECT_EQ(mime, "image/jpeg");
    Screen(&modelScreen);
    const double loss = MeanDifference(model.pixels, modelScreen.pixels);
    EXPECT_GE(loss, 0.0);
    EXPECT_LT(loss, 2.0);
    // The two views are different pictures (the comparison above can tell them apart).
    EXPECT_GT(MeanDifference(model.pixels, planScreen.pixels), 20.0);
    EXPECT_TRUE(Logged("capture: window typeID=1 -> 2D"));
    EXPECT_TRUE(Logged("capture: window typeID=4 -> 3D"));
}

} // namespace
