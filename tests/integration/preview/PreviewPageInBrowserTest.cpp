// The preview page in a real layout engine (Debian's chromium, headless): the page and the image are
// written as the add-on writes them, a harness page frames them at a given size, sends real wheel and
// mouse events and writes what it measured (the image's laid-out box, the wrap's client size) into its
// own DOM, which the test reads back.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "HeadlessChromium.hpp"
#include "TestPng.hpp"
#include "TestSupport.hpp"
#include "results/PreviewPage.hpp"

namespace {

using MivoTest::TempFolder;

// Helpers of the harness page; `id` names a frame.
constexpr const char* kHarnessScript = R"JS(
var lines = [];
function put(k, v) { lines.push(k + '=' + v); }
function frame(id) { return document.getElementById(id); }
function doc(id) { return frame(id).contentDocument; }
// What a person sees: where the image lies in the frame and how much of it is in view.
function view(id) {
  var d = doc(id), img = d.getElementById('img'), wrap = d.getElementById('wrap');
  var r = img.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
           scale: r.width / img.naturalWidth, ww: wrap.clientWidth, wh: wrap.clientHeight,
           visibleW: Math.min(r.right, wrap.clientWidth) - Math.max(r.left, 0),
           visibleH: Math.min(r.bottom, wrap.clientHeight) - Math.max(r.top, 0),
           transform: img.style.transform, cls: wrap.className };
}
function show(name, id) { var v = view(id); for (var k in v) put(name + '.' + k, v[k]); }
// Answers false when the page cancelled the event's default action.
function wheel(id, x, y, dy) {
  var w = frame(id).contentWindow;
  return doc(id).getElementById('wrap').dispatchEvent(new w.WheelEvent('wheel',
      { deltaY: dy, clientX: x, clientY: y, bubbles: true, cancelable: true, view: w }));
}
// How far the image point that was under (x, y) moved on the screen with one wheel event.
function wheelDrift(id, x, y, dy) {
  var a = view(id), u = (x - a.left) / a.scale, v = (y - a.top) / a.scale;
  wheel(id, x, y, dy);
  var b = view(id);
  return Math.max(Math.abs(b.left + u * b.scale - x), Math.abs(b.top + v * b.scale - y));
}
// On the wrap, or on the document's root element (outside the wrap's own listeners).
function mouse(id, type, x, y, button, target) {
  var w = frame(id).contentWindow, d = doc(id);
  var t = target === 'wrap' ? d.getElementById('wrap') : d.documentElement;
  return t.dispatchEvent(new w.MouseEvent(type,
      { clientX: x, clientY: y, button: button, bubbles: true, cancelable: true, view: w }));
}
function drag(id, x0, y0, x1, y1, button) {
  mouse(id, 'mousedown', x0, y0, button, 'wrap');
  mouse(id, 'mousemove', (x0 + x1) / 2, (y0 + y1) / 2, button, 'doc');
  mouse(id, 'mousemove', x1, y1, button, 'doc');
  mouse(id, 'mouseup', x1, y1, button, 'doc');
}
// A frame's resize event may wait for a rendering step that virtual time does not run: send it.
function resize(id, w, h) {
  var f = frame(id);
  f.style.width = w + 'px'; f.style.height = h + 'px';
  void f.offsetWidth;
  f.contentWindow.dispatchEvent(new f.contentWindow.Event('resize'));
}
function load(id, src) {
  return new Promise(function (done) {
    var f = frame(id);
    f.addEventListener('load', done, { once: true });
    f.src = src;
  });
}
)JS";

// One frame of the harness. id is what the script helpers take, and page is loaded relative to the
// harness file in the same folder. The 800 × 600 default matches the window size Run passes.
struct Frame {
    std::string id;
    std::string page;
    int width = 800;
    int height = 600;
};

// Each test writes preview pages, runs one harness over them in chromium, and reads the measured
// values back through Num and Text.
class PreviewPageInBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty path means the temporary folder could not be created.
        ASSERT_FALSE(folder.Path().empty());
        // No silent skip: without the engine these tests cannot say anything about the page.
        ASSERT_FALSE(MivoTest::FindChromium().empty()) << "Debian's chromium is needed for the preview page "
                                                          "tests: run scripts/setup (package \"chromium\")";
    }

    // result_<n>.png of width × height and preview_<n>.html, as a preview writes them; answers the
    // page's file name.
    std::string WritePreview(int n, std::uint32_t width, std::uint32_t height) {
        // The page refers to the image by bare file name, so the image, the page and the harness
        // must all sit in the same folder.
        const std::string image = "result_" + std::to_string(n) + ".png";
        const std::string page = "preview_" + std::to_string(n) + ".html";
        MivoTest::WriteFile(folder / image, MivoTest::TilePng(width, height));
        MivoTest::WriteFile(folder / page, BuildPreviewPage(image));
        return page;
    }

    // Runs `steps` (the body of an async function) once every frame has loaded; the values it put.
    std::map<std::string, std::string> Run(const std::vector<Frame>& frames, const std::string& steps,
                                           const std::vector<std::string>& extra = {}) {
        // The body has no margin and the frames no border and are laid out as blocks, so every
        // measurement a frame's script takes is in that frame's own coordinates.
        std::string html =
            "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><style>"
            "body{margin:0;background:#000}iframe{border:0;display:block}</style></head><body>";
        for (const Frame& f : frames)
            html += "<iframe id=\"" + f.id + "\" src=\"" + f.page +
                    "\" style=\"width:" + std::to_string(f.width) + "px;height:" + std::to_string(f.height) +
                    "px\"></iframe>";
        // "not run" remains if the steps never finish. It has no '=', so ReadOutLines returns
        // nothing and the emptiness check below reports it.
        html += "<pre id=\"out\">not run</pre><script>";
        html += kHarnessScript;
        // The window's load event waits for the frames too. A thrown error becomes the value
        // "error". The out text is written in then(), so it appears even after an error.
        html += "window.addEventListener('load', function () {"
                "  (async function () {\n" +
                steps +
                "\n  })().catch(function (e) { put('error', (e && e.message) || e); })"
                "  .then(function () { document.getElementById('out').textContent = lines.join('\\n'); });"
                "});</script></body></html>";
        const std::string harness = folder / "harness.html";
        MivoTest::WriteFile(harness, html);

        // 5000 ms of virtual time in an 800 × 600 window. Extra arguments such as --screenshot
        // come before --dump-dom, and RunChromium adds the page address last.
        std::vector<std::string> args = {"--virtual-time-budget=5000", "--window-size=800,600"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("--dump-dom");
        const MivoTest::ChromiumRun run = MivoTest::RunChromium(folder.Path(), harness, args);
        // EXPECT rather than ASSERT, so a failed run still goes on to report the missing values
        // through Num.
        EXPECT_TRUE(run.started && run.exitCode == 0) << run.error;
        values = MivoTest::ReadOutLines(run.out);
        EXPECT_FALSE(values.empty()) << "the harness wrote nothing; chromium printed:\n"
                                     << run.out.substr(0, 2000);
        EXPECT_EQ(values.count("error"), 0u) << values["error"];
        return values;
    }

    // Reads from the values of the most recent Run.
    double Num(const std::string& key) {
        const auto it = values.find(key);
        if (it == values.end()) {
            ADD_FAILURE() << "not measured: " << key;
            // NaN fails every EXPECT_NEAR and comparison that follows, after this single message
            // naming the key.
            return NAN;
        }
        return std::stod(it->second);
    }
    // Checking count first keeps operator[] from inserting a missing key.
    std::string Text(const std::string& key) { return values.count(key) ? values[key] : "<not measured>"; }

    // The fitted, centred view of a 4000 × 1000 image in 800 × 600.
    void ExpectFittedWide(const std::string& name) {
        // 0.2 is the smaller of 800 / 4000 and 600 / 1000, so the image is shown at 800 × 200,
        // centred vertically at (600 − 200) / 2 = 200.
        SCOPED_TRACE(name);
        EXPECT_NEAR(Num(name + ".scale"), 0.2, 1e-6);
        EXPECT_NEAR(Num(name + ".left"), 0, 0.01);
        EXPECT_NEAR(Num(name + ".top"), 200, 0.01);
        EXPECT_NEAR(Num(name + ".width"), 800, 0.01);
        EXPECT_NEAR(Num(name + ".height"), 200, 0.01);
    }

    TempFolder folder;
    std::map<std::string, std::string> values;
};

TEST_F(PreviewPageInBrowser, FitsLargeAndSmallImagesCentred) {
    const std::string wide = WritePreview(1, 4000, 1000);
    const std::string small = WritePreview(2, 100, 100);
    // The third frame shows the same wide image in a tall 300 × 900 view.
    Run({{"wide", wide}, {"small", small}, {"narrow", wide, 300, 900}},
        "show('wide', 'wide'); show('small', 'small'); show('narrow', 'narrow');\n"
        "var d = doc('wide'), wrap = d.getElementById('wrap');\n"
        "var img = d.getElementById('img'), imgStyle = getComputedStyle(img);\n"
        "put('imgCssWidth', img.style.width); put('alt', img.alt); put('draggable', img.draggable);\n"
        "put('userSelect', imgStyle.userSelect); put('origin', imgStyle.transformOrigin);\n"
        "put('position', imgStyle.position); put('charset', d.characterSet);\n"
        "put('overflow', getComputedStyle(d.body).overflow + ' ' + getComputedStyle(wrap).overflow);\n"
        "put('cursor', getComputedStyle(wrap).cursor);\n"
        "wrap.className = 'grabbing'; put('grabbingCursor', getComputedStyle(wrap).cursor); wrap.className = "
        "'';\n"
        "put('background', getComputedStyle(d.body).backgroundColor);\n"
        "put('contextMenuAllowed', wrap.dispatchEvent(new (frame('wide').contentWindow.MouseEvent)("
        "'contextmenu', { bubbles: true, cancelable: true })));\n"
        // Loaded again, the image may already be there when the script runs: it fits all the same.
        "await load('wide', '" +
            wide +
            "?again');\n"
            "show('again', 'wide');\n");

    ExpectFittedWide("wide");
    // The transform is applied from the 0 0 origin, so the image's top-left corner lands at (0,
    // 200) and 4000 px × 0.2 becomes 800.
    EXPECT_EQ(Text("wide.transform"), "translate(0px, 200px) scale(0.2)");
    EXPECT_EQ(Num("wide.ww"), 800);
    EXPECT_EQ(Num("wide.wh"), 600);
    // The layout width stays at the natural 4000 px; only the transform scales the image.
    EXPECT_EQ(Text("imgCssWidth"), "4000px");
    // Loaded again with a query string, the image may already be decoded when the script starts,
    // and it still fits.
    ExpectFittedWide("again");

    // Small images are enlarged until they fit: 100 × 100 in 800 × 600 is shown 6 times, centred.
    EXPECT_NEAR(Num("small.scale"), 6, 1e-6);
    // 100 × 100 in 800 × 600: min(8, 6) = 6, giving 600 × 600 at left (800 − 600) / 2 = 100.
    EXPECT_NEAR(Num("small.left"), 100, 0.01);
    EXPECT_NEAR(Num("small.top"), 0, 0.01);
    EXPECT_NEAR(Num("small.width"), 600, 0.01);

    // A tall narrow view fits the width and centres vertically.
    EXPECT_NEAR(Num("narrow.scale"), 0.075, 1e-6);
    // 300 × 900: min(0.075, 0.9) = 0.075, giving a height of 75 at top (900 − 75) / 2 = 412.5.
    EXPECT_NEAR(Num("narrow.left"), 0, 0.01);
    EXPECT_NEAR(Num("narrow.top"), 412.5, 0.01);

    EXPECT_EQ(Text("cursor"), "grab");
    EXPECT_EQ(Text("grabbingCursor"), "grabbing");
    EXPECT_EQ(Text("alt"), "Result");
    EXPECT_EQ(Text("draggable"), "false");
    EXPECT_EQ(Text("userSelect"), "none");
    EXPECT_EQ(Text("origin"), "0px 0px");
    EXPECT_EQ(Text("position"), "absolute");
    EXPECT_EQ(Text("charset"), "UTF-8");
    EXPECT_EQ(Text("overflow"), "hidden hidden");
    EXPECT_EQ(Text("background"), "rgb(244, 239, 232)");
    // false means the page cancelled the contextmenu event, so no menu opens over the preview.
    EXPECT_EQ(Text("contextMenuAllowed"), "false");
}

TEST_F(PreviewPageInBrowser, WheelZoomsAboutThePointerBetweenFitAndEightTimes) {
    const std::string wide = WritePreview(1, 4000, 1000);
    // The four deltas differ greatly in size but are each expected to give one equal zoom step.
    Run({{"a", wide}},
        "var base = view('a').scale, drift = 0;\n"
        // One step per event whatever the size of its delta.
        "var deltas = [-100, -3, -1000, -53];\n"
        "for (var i = 1; i <= 20; i++) {\n"
        "  drift = Math.max(drift, wheelDrift('a', 300, 250, deltas[i % 4]));\n"
        "  put('ratio' + i, view('a').scale / base);\n"
        "}\n"
        "put('drift', drift);\n"
        "put('defaultCancelled', !wheel('a', 300, 250, -100));\n"
        "var least = 99;\n"
        "for (var i = 0; i < 30; i++) { wheel('a', 600, 100, 100); least = Math.min(least, view('a').scale / "
        "base); }\n"
        "put('least', least);\n"
        "show('back', 'a');\n"
        "var t = view('a').transform; wheel('a', 400, 300, 120);\n"
        "put('downAtFitUnchanged', view('a').transform === t);\n"
        // Two steps in and a move, then two steps out elsewhere: back to the fitted, centred view
        // (without the snap the image would stay where the move and the pointers left it).
        "wheel('a', 100, 100, -100); wheel('a', 100, 100, -100); drag('a', 400, 300, 550, 380, 0);\n"
        "put('movedLeft', view('a').left);\n"
        "wheel('a', 650, 500, 100); wheel('a', 650, 500, 100);\n"
        "show('snap', 'a');\n");

    for (int i : {1, 5, 10, 14}) {
        SCOPED_TRACE(i);
        // Each event multiplies the scale by 1.15 whatever its delta, so after i steps the ratio
        // is 1.15^i. 1.15^14 ≈ 7.08 is still below the cap.
        EXPECT_NEAR(Num("ratio" + std::to_string(i)), std::pow(1.15, i), 1e-4 * std::pow(1.15, i));
    }
    EXPECT_NEAR(Num("ratio10"), 4.0456, 1e-3);
    // 1.15^15 ≈ 8.14 would pass 8, so from the fifteenth step on the ratio stays at 8.
    for (int i : {15, 16, 20})
        EXPECT_NEAR(Num("ratio" + std::to_string(i)), 8, 1e-4) << i;
    // The image point under the pointer stays under it (what the engine's layout reports).
    EXPECT_LT(Num("drift"), 0.05);
    EXPECT_EQ(Text("defaultCancelled"), "true");

    // Thirty steps out never go below the fitted scale, a ratio of 1.
    EXPECT_GE(Num("least"), 1 - 1e-6);
    ExpectFittedWide("back");
    // At the fitted scale a step out changes nothing, not even the translation.
    EXPECT_EQ(Text("downAtFitUnchanged"), "true");
    EXPECT_GT(Num("movedLeft"), 0); // the move did shift the zoomed image
    // Back at ratio 1 after two steps in and two out, the view is fitted and centred again despite
    // the drag and the different pointer positions.
    ExpectFittedWide("snap");
}

TEST_F(PreviewPageInBrowser, DraggingLeavesFourHundredPixelsInView) {
    const std::string wide = WritePreview(1, 4000, 1000);
    // The second frame, 300 × 200, is smaller than 400 in both directions.
    Run({{"a", wide}, {"tiny", wide, 300, 200}},
        // Fitted (800 × 200 shown): 400 of the width stay in view, and all of the height.
        "drag('a', 400, 300, 6400, 300, 0); show('fitRight', 'a');\n"
        "drag('a', 400, 300, -9000, 300, 0); show('fitLeft', 'a');\n"
        "drag('a', 400, 300, 400, 5000, 0); show('fitDown', 'a');\n"
        "drag('a', 400, 300, 400, -5000, 0); show('fitUp', 'a');\n"
        // Ten steps in (about 3236 × 809 shown): 400 × 400 stay in view in every corner.
        "for (var i = 0; i < 10; i++) wheel('a', 400, 300, -100);\n"
        "put('downCancelled', !mouse('a', 'mousedown', 400, 300, 0, 'wrap'));\n"
        "put('clsWhileDragging', view('a').cls);\n"
        "mouse('a', 'mousemove', 9000, 9000, 0, 'doc'); show('far', 'a');\n"
        "mouse('a', 'mouseup', 9000, 9000, 0, 'doc'); put('clsAfter', view('a').cls);\n"
        "drag('a', 400, 300, -9000, -9000, 0); show('farBack', 'a');\n"
        // After the button is up, moving does nothing.
        "var t = view('a').transform; mouse('a', 'mousemove', 100, 100, 0, 'doc');\n"
        "put('moveWithoutButtonUnchanged', view('a').transform === t);\n"
        // The right button does not pan; the middle one does.
        "drag('a', 400, 300, 900, 700, 2); put('rightUnchanged', view('a').transform === t);\n"
        "var before = view('a'); drag('a', 400, 300, 450, 330, 1); show('middle', 'a');\n"
        "put('middleDx', view('a').left - before.left); put('middleDy', view('a').top - before.top);\n"
        // A view smaller than 400 pixels stays covered by the zoomed image.
        "for (var i = 0; i < 10; i++) wheel('tiny', 150, 100, -100);\n"
        "drag('tiny', 150, 100, 9000, 9000, 0); show('tinyFar', 'tiny');\n");

    // Fitted, the image is 800 × 200. Dragging right stops with its left edge at 400, so 400 px of
    // width stay in view. Its 200 px height is under 400, so it stays wholly in view from top 0
    // down to top 400.
    EXPECT_NEAR(Num("fitRight.left"), 400, 0.01);
    EXPECT_NEAR(Num("fitRight.visibleW"), 400, 0.01);
    EXPECT_NEAR(Num("fitRight.top"), 200, 0.01);
    EXPECT_NEAR(Num("fitLeft.right"), 400, 0.01);
    EXPECT_NEAR(Num("fitDown.top"), 400, 0.01);
    EXPECT_NEAR(Num("fitDown.visibleH"), 200, 0.01);
    EXPECT_NEAR(Num("fitUp.top"), 0, 0.01);

    // Ten steps give 0.2 × 1.15^10 ≈ 0.809, about 3236 × 809. The page cancels mousedown and marks
    // the wrap "grabbing" while the button is down.
    EXPECT_EQ(Text("downCancelled"), "true");
    EXPECT_EQ(Text("clsWhileDragging"), "grabbing");
    EXPECT_EQ(Text("clsAfter"), "");
    // A pan far down and right stops with the top-left corner at (400, 200), leaving 400 × 400 of
    // the image in the 800 × 600 view.
    EXPECT_NEAR(Num("far.left"), 400, 0.05);
    EXPECT_NEAR(Num("far.top"), 200, 0.05);
    EXPECT_NEAR(Num("far.visibleW"), 400, 0.05);
    EXPECT_NEAR(Num("far.visibleH"), 400, 0.05);
    // Far up and left, the right and bottom edges stop at 400, again leaving 400 × 400 in view.
    EXPECT_NEAR(Num("farBack.right"), 400, 0.05);
    EXPECT_NEAR(Num("farBack.bottom"), 400, 0.05);
    EXPECT_NEAR(Num("farBack.visibleW"), 400, 0.05);
    EXPECT_NEAR(Num("farBack.visibleH"), 400, 0.05);

    EXPECT_EQ(Text("moveWithoutButtonUnchanged"), "true");
    EXPECT_EQ(Text("rightUnchanged"), "true");
    // The middle button pans one to one: a 50, 30 drag moves the image exactly 50, 30.
    EXPECT_NEAR(Num("middleDx"), 50, 0.05);
    EXPECT_NEAR(Num("middleDy"), 30, 0.05);

    // In the 300 × 200 frame, ten steps from the fit of 0.075 give about 0.303, or 1213 × 303. The
    // pan stops at (0, 0), so the image still covers the whole frame.
    EXPECT_NEAR(Num("tinyFar.left"), 0, 0.05);
    EXPECT_NEAR(Num("tinyFar.top"), 0, 0.05);
    EXPECT_NEAR(Num("tinyFar.visibleW"), 300, 0.05);
    EXPECT_NEAR(Num("tinyFar.visibleH"), 200, 0.05);
}

TEST_F(PreviewPageInBrowser, DoubleClickAndResizeFitAgain) {
    const std::string wide = WritePreview(1, 4000, 1000);
    Run({{"a", wide}}, "for (var i = 0; i < 5; i++) wheel('a', 200, 200, -100);\n"
                       "drag('a', 400, 300, 500, 350, 0);\n"
                       "put('zoomed', view('a').scale);\n"
                       "mouse('a', 'dblclick', 10, 10, 0, 'doc'); show('dbl', 'a');\n"
                       "for (var i = 0; i < 3; i++) wheel('a', 600, 400, -100);\n"
                       "resize('a', 400, 300); show('smaller', 'a');\n"
                       "for (var i = 0; i < 3; i++) wheel('a', 100, 100, -100);\n"
                       "resize('a', 1000, 1000); show('square', 'a');\n");

    // Five steps give 0.2 × 1.15^5 ≈ 0.402, which is above the fitted 0.2.
    EXPECT_GT(Num("zoomed"), 0.4);
    // The double click is sent on the document element, outside the wrap, and still brings back
    // the fitted view.
    ExpectFittedWide("dbl");
    EXPECT_EQ(Num("smaller.ww"), 400);
    // Resized to 400 × 300, the zoom is dropped and the image fits again: min(0.1, 0.3) = 0.1,
    // giving a height of 100 at top (300 − 100) / 2 = 100.
    EXPECT_NEAR(Num("smaller.scale"), 0.1, 1e-6);
    EXPECT_NEAR(Num("smaller.left"), 0, 0.01);
    EXPECT_NEAR(Num("smaller.top"), 100, 0.01);
    EXPECT_EQ(Num("square.wh"), 1000);
    // At 1000 × 1000: min(0.25, 1) = 0.25, giving a height of 250 at top (1000 − 250) / 2 = 375.
    EXPECT_NEAR(Num("square.scale"), 0.25, 1e-6);
    EXPECT_NEAR(Num("square.top"), 375, 0.01);
}

// Leaves a picture of a zoomed preview in the build folder for a person to look at.
TEST_F(PreviewPageInBrowser, ScreenshotOfAZoomedPreview) {
    // The artefact folder comes from the build. The old screenshot is removed so that a stale file
    // cannot pass the size check.
    const std::string artefacts = MIVO_PREVIEW_ARTEFACT_DIR;
    ASSERT_EQ(std::system(("mkdir -p '" + artefacts + "'").c_str()), 0);
    const std::string shot = artefacts + "/preview-zoomed.png";
    std::remove(shot.c_str());

    const std::string wide = WritePreview(1, 4000, 1000);
    Run({{"a", wide}},
        "for (var i = 0; i < 6; i++) wheel('a', 250, 280, -100);\n"
        "drag('a', 400, 300, 340, 260, 0);\n"
        "show('shot', 'a');\n",
        {"--screenshot=" + shot});

    // Six steps: 0.2 × 1.15^6 ≈ 0.4626.
    EXPECT_NEAR(Num("shot.scale"), 0.2 * std::pow(1.15, 6), 1e-4);
    const auto size = MivoTest::PngSize(MivoTest::ReadFile(shot));
    // The screenshot takes the 800 × 600 window size Run passes to chromium.
    EXPECT_EQ(size[0], 800u) << shot;
    EXPECT_EQ(size[1], 600u) << shot;
}

} // namespace
