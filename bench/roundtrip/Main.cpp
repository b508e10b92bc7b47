// The whole generate round trip as a user of the add-on meets it: the newest module loaded in the
// headless host, its panel showing a page of the (private) service stand-in, the page sending a
// capture with apiRequest and the add-on's answer reaching the page's receiveApiResponse. Beside it,
// in the same run and against the same stand-in, libcurl does the same HTTPS upload and download.
// Every figure is printed as a ratio to a yardstick measured in this run: curl's time, one memcpy of
// the reply, the bytes moved.
//
//     build/dev/bench/roundtrip [--sizes 1,4,16,64] [--reps N] [--row MB] [--row-length N]
//
// Peak memory is measured in a fresh process for each size (this program, started again with
// --memory-probe MB), and so is the resident memory over requests in a row (--memory-row MB N).

#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CurlTransfer.hpp"
#include "DG/HostControl.hpp"
#include "EscapeCompare.hpp"
#include "HostApp.hpp"
#include "Measures.hpp"
#include "ServiceStandIn.hpp"
#include "account/TokenStore.hpp"
#include "net/Base64.hpp"
#include "net/MivoHttp.hpp"

namespace RoundTrip {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
// Used both in the multipart body built here and in the Content-Type given to curl and to the
// add-on's client; the two must match for the body to parse.
constexpr const char* kBoundary = "----MivoRoundTripBoundary7d3f";

// The service page: the functions the add-on calls, and a capture it can send. benchAnswer is the
// host's page function that marks the arrival.
const char* const kPage = R"(<!DOCTYPE html><html><head><title>round trip</title><script>
window.benchPage = true;
function setLanguage(c) {}
function setBridgeInfo(v) {}
function receiveCapture(d, t) {}
var lastBody = null, uploadBody = null;
function receiveApiResponse(id, body) { lastBody = body; benchAnswer(id, body.length, false, ''); }
function receiveApiError(id, message) { lastBody = null; benchAnswer(id, message.length, true, message); }
function makeUpload(size) {
  var alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var x = 2463534242, chunk = [];
  for (var i = 0; i < 65536; i++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; chunk.push(alphabet[(x >>> 0) % 64]); }
  chunk = chunk.join('');
  var head = '{"prompt":"bench","_capturedImageBase64":true,"_imageMimeType":"image/png","_imageData":"data:image/png;base64,';
  var n = Math.floor((size - head.length - 2) / 4) * 4;
  var capture = chunk.repeat(Math.ceil(n / 65536)).slice(0, n);
  uploadBody = JSON.stringify({prompt: 'bench', _capturedImageBase64: true, _imageMimeType: 'image/png',
                               _imageData: 'data:image/png;base64,' + capture});
  return [uploadBody.length, n];
}
function lastBodyHash() {
  if (lastBody === null) return -1;
  var h = 2166136261;
  for (var i = 0; i < lastBody.length; i++) { h ^= lastBody.charCodeAt(i); h = Math.imul(h, 16777619) >>> 0; }
  return h;
}
</script></head><body></body></html>)";

// FNV-1a over the bytes of text. It agrees with the page's lastBodyHash, which hashes UTF-16 code
// units, only because the reply is plain ASCII.
std::uint32_t Fnv(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Xorshift bytes from the seed; each byte keeps bits 11 to 18 of the state, since the char cast
// keeps the low eight bits of x >> 11.
std::string PseudoRandomBytes(std::size_t n, std::uint32_t seed) {
    std::string bytes(n, '\0');
    std::uint32_t x = seed;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 11);
    }
    return bytes;
}

// The service's answer of about `size` bytes: a Base64 image and the credits left.
std::string ReplyOfSize(std::size_t size) {
    const std::string head = "{\"image\":\"";
    const std::string tail = "\",\"credits\":41}";
    // Rounded down to a multiple of 4, and it encodes base64 / 4 * 3 bytes, so the text has no
    // padding and the reply never exceeds size. For 1 MiB: (1048576 - 10 - 15) / 4 * 4 = 1048548,
    // so the reply is 1048573 bytes.
    const std::size_t base64 = (size - head.size() - tail.size()) / 4 * 4;
    return head + Base64Encode(PseudoRandomBytes(base64 / 4 * 3, 88172645u)) + tail;
}

// The multipart body the add-on sends for that capture: the prompt and the decoded image.
std::string MultipartOfCapture(std::size_t base64Length) {
    // Only the length matters for the transfer: captureLength / 4 * 3 bytes, the decoded size of
    // the page's unpadded capture, whose length is always a multiple of 4.
    const std::string image = PseudoRandomBytes(base64Length / 4 * 3, 521288629u);
    std::string body;
    // 512 bytes of room cover the part headers and boundaries, so appending the image does not
    // reallocate.
    body.reserve(image.size() + 512);
    body += std::string("--") + kBoundary +
            "\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\nbench\r\n";
    body += std::string("--") + kBoundary +
            "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"capture.png\"\r\n"
            "Content-Type: image/png\r\n\r\n";
    body += image;
    body += std::string("\r\n--") + kBoundary + "--\r\n";
    return body;
}

// What benchAnswer last reported. Request resets it before each call, and RunUntil polls received.
struct Answer {
    bool received = false;
    bool isError = false;
    // The first 300 characters of benchAnswer's argument text, kept for error messages.
    std::string arguments;
};

// Figures of one page request. ok is set only after an answer without error arrived and the
// worker's CPU was gathered.
struct PageRun {
    bool ok = false;
    std::string error;
    Nanos wall{0};
    // CPU of the thread that calls Request and pumps the host loop, from just before the page call
    // until the answer arrives.
    Nanos mainCpu{0};
    DG::Host::EngineCosts host;
    Nanos workerCpu{0}; // threads that ended during the request: the request's worker
    // Peak resident bytes during the request minus the resident bytes just before it, or zero if
    // the peak is lower.
    std::size_t peakGrowth = 0;
    std::size_t residentAfter = 0;
};

// Per-rep figures in milliseconds for one size, reduced to medians when printed. peak instead
// holds the ratio from the fresh-process probe.
struct SizeResult {
    std::size_t size = 0;
    std::vector<double> roundTrip, curl, client, mainCpu, hostScript, hostArgs, ownWall, ownMain, worker,
        peak, memcpyFresh, memcpyWarm;
};

// Owns the temporary folder, the test service, the headless host and the token. Start must succeed
// before any other call, and the destructor takes down what Start set up.
class Bench {
public:
    bool Start(std::string& error);
    PageRun Request(int id);
    bool PrepareUpload(std::size_t size, std::size_t& bodyLength, std::size_t& captureLength);
    bool QueueReply(const std::string& reply);
    bool CheckLastBody(const std::string& reply);
    CurlResult Curl(const std::string& body) const;
    // The add-on's own HTTPS client (compiled into this program too) doing the same transfer.
    double ClientMs(const std::string& body) const;
    // Runs the host's tasks until it has been quiet for 30 ms, giving up after 10 s.
    void Settle() { host.RunUntilQuiet(std::chrono::milliseconds(30), std::chrono::seconds(10)); }
    ~Bench();

private:
    // Evaluates code in the last browser the host lists; false when there is none.
    bool Eval(const std::string& code, std::string* json, std::string* error = nullptr);

    // The temporary folder. It stays empty until Start creates the folder, and the destructor
    // checks that before removing it.
    std::string root;
    std::string token;
    std::unique_ptr<MivoTest::ServiceStandIn> service;
    MivoHost::HostApp host;
    Answer answer;
};

// Order matters. The environment variables point data, config and temp files into the folder
// before the token is saved and the module loads, and both answers for the panel's path are queued
// before the palette is opened.
bool Bench::Start(std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/mivo-roundtrip-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "no temporary folder";
        return false;
    }
    root = pattern;
    for (const char* sub : {"/data", "/data/Mivo", "/data/Mivo/ArchiCAD", "/config", "/tmp"})
        ::mkdir((root + sub).c_str(), 0700);
    ::setenv("LOCALAPPDATA", (root + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1); // the token's sealing key stays here
    ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");

    service = std::make_unique<MivoTest::ServiceStandIn>();
    if (!service->Started()) {
        error = "the service stand-in did not start: " + service->Error();
        return false;
    }
    service->SetRecording(false); // it would keep the uploads
    token = service->IssueToken(1000000);
    SaveToken(GS::UniString(token), 30);

    // Tasks the module posts are queued on the host's loop, so they run only while RunUntil or
    // Settle pumps it.
    DG::Host::SetTaskPoster([this](DG::Host::Task task) {
        host.PostTask(std::move(task));
        return true;
    });
    // The host hands over benchAnswer's arguments as text. The page passes true as the third
    // argument only from receiveApiError, so ",true," marks an error. The lambda captures this,
    // which is why the destructor removes the page functions.
    DG::Host::DefinePageFunction("benchAnswer", [this](const std::string& arguments) {
        answer.received = true;
        answer.isError = arguments.find(",true,") != std::string::npos;
        answer.arguments = arguments.substr(0, 300);
        return std::string();
    });
    if (!host.Load(BENCH_MODULE)) {
        error = "the module did not load: " + host.Error();
        return false;
    }
    // Both answers share the path /api/plugin/ui; the second differs only in its HTML body and
    // Content-Type.
    MivoTest::StandInAnswer probe;
    probe.path = "/api/plugin/ui";
    probe.body = "ok";
    MivoTest::StandInAnswer page = probe;
    page.body = kPage;
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    if (!service->Queue(probe) || !service->Queue(page)) {
        error = "the stand-in refused the page";
        return false;
    }
    const auto palettes = host.Palettes();
    // No palette, or a non-zero reply to this palette message, means the panel did not open.
    if (palettes.empty() || host.SendPaletteMessage(palettes.front().referenceId, 6, nullptr) != 0) {
        error = "the panel did not open";
        return false;
    }
    // Polls for up to 30 s until the page's script has set window.benchPage. Eval returns the
    // value as JSON text, hence the comparison with "true".
    const bool ready = host.RunUntil(
        [this] {
            std::string json;
            return Eval("window.benchPage === true", &json) && json == "true";
        },
        std::chrono::seconds(30));
    if (!ready) {
        error = "the page did not load";
        return false;
    }
    Settle();
    return true;
}

// Takes down Start's setup in order. The host gets a project event and is settled while the page
// functions and task poster still exist, then those are removed before the service and the folder
// go.
Bench::~Bench() {
    if (host.IsOpen()) host.SendProjectEvent(64);
    Settle();
    DG::Host::RemovePageFunctions();
    DG::Host::SetTaskPoster(nullptr);
    service.reset();
    // Removes the folder only if Start got as far as creating it, and with it the token and key
    // files inside.
    if (!root.empty()) (void)std::system(("rm -rf '" + root + "'").c_str());
}

bool Bench::Eval(const std::string& code, std::string* json, std::string* error) {
    const auto browsers = DG::Host::GetBrowsers();
    if (browsers.empty()) return false;
    return DG::Host::EvaluateInPage(*browsers.back(), code, json, error);
}

// makeUpload returns [bodyLength, captureLength] as JSON text, and both numbers must be read for
// success.
bool Bench::PrepareUpload(std::size_t size, std::size_t& bodyLength, std::size_t& captureLength) {
    std::string json;
    if (!Eval("makeUpload(" + std::to_string(size) + ")", &json)) return false;
    return std::sscanf(json.c_str(), "[%zu,%zu]", &bodyLength, &captureLength) == 2;
}

// Clearing first drops the previous size's reply, so each size's requests get only its own reply.
// times = 0 keeps the answer for every request.
bool Bench::QueueReply(const std::string& reply) {
    service->ClearAnswers();
    MivoTest::StandInAnswer answerToGenerate;
    answerToGenerate.path = "/api/generate";
    answerToGenerate.headers = {{"Content-Type", "application/json"}};
    answerToGenerate.body = reply;
    answerToGenerate.times = 0; // every request
    return service->Queue(answerToGenerate);
}

// Compares the page's hash of the body handed to receiveApiResponse with FNV-1a of the reply. The
// page's -1 for no body never equals the decimal text of an unsigned hash.
bool Bench::CheckLastBody(const std::string& reply) {
    std::string json;
    return Eval("lastBodyHash()", &json) && json == std::to_string(Fnv(reply));
}

// Posts the same multipart body the add-on would send, with the same token and boundary, through
// plain libcurl.
CurlResult Bench::Curl(const std::string& body) const {
    CurlRequest request;
    request.connectTo = service->ConnectTo();
    request.caFile = service->CaFile();
    request.host = MIVO_SERVICE_HOST;
    request.target = "/api/generate";
    request.token = token;
    request.contentType = std::string("multipart/form-data; boundary=") + kBoundary;
    request.body = &body;
    return CurlPost(request);
}

// Wall time of one SendRequest, or -1.0 when it fails or the status is not 200.
double Bench::ClientMs(const std::string& body) const {
    short status = 0;
    std::string reply;
    const Clock::time_point start = Clock::now();
    const std::int32_t result = MivoHttp::SendRequest(
        "POST", "/api/generate", body, std::string("multipart/form-data; boundary=") + kBoundary, token,
        300000, status, reply);
    // Frees the reply inside the timed span, as CurlPost does.
    reply = std::string();
    const double ms = Ms(Clock::now() - start);
    return result == 0 && status == 200 ? ms : -1.0;
}

// Snapshots threads, per-thread CPU, resident memory and the host's engine costs. It then has the
// page call sketchup.apiRequest with the uploadBody left by makeUpload, and pumps the host until
// benchAnswer fires.
PageRun Bench::Request(int id) {
    PageRun run;
    // Settling first lets tasks left from earlier work finish outside this request's figures.
    Settle();
    const std::size_t threadsBefore = LiveThreadCount();
    const std::map<pid_t, Nanos> cpuBefore = LiveThreadsCpu();
    const std::size_t residentBefore = ResidentBytes();
    // peakGrowth is later measured against residentBefore, which is read just before this reset.
    ResetPeakMemory();
    answer = Answer();

    const DG::Host::EngineCosts hostBefore = DG::Host::GetEngineCosts();
    const Nanos processBefore = ProcessCpu();
    const Nanos mainBefore = ThreadCpu();
    const Clock::time_point start = Clock::now();
    std::string error;
    // The id is 'r' plus the request number, so each call carries its own id.
    if (!Eval("sketchup.apiRequest(['/api/generate', uploadBody, 'r" + std::to_string(id) + "', 'POST'])",
              nullptr, &error)) {
        run.error = "the page's call failed: " + error;
        return run;
    }
    // Pumps the host loop for at most ten minutes. Wall time and main-thread CPU are read right
    // after, before any outcome check.
    const bool answered = host.RunUntil([this] { return answer.received; }, std::chrono::minutes(10));
    run.wall = Clock::now() - start;
    run.mainCpu = ThreadCpu() - mainBefore;
    const DG::Host::EngineCosts hostAfter = DG::Host::GetEngineCosts();
    // Engine costs are running totals, so their differences keep only this request's script
    // evaluation and argument conversion.
    run.host.scriptWall = hostAfter.scriptWall - hostBefore.scriptWall;
    run.host.scriptCpu = hostAfter.scriptCpu - hostBefore.scriptCpu;
    run.host.argumentsWall = hostAfter.argumentsWall - hostBefore.argumentsWall;
    run.host.argumentsCpu = hostAfter.argumentsCpu - hostBefore.argumentsCpu;
    if (!answered) {
        run.error = "no answer reached the page";
        return run;
    }
    if (answer.isError) {
        run.error = "the page received an error: " + answer.arguments;
        return run;
    }

    // The worker ends right after queueing the answer; its time is what the process spent beyond
    // the threads that still live.
    host.RunUntil([threadsBefore] { return LiveThreadCount() <= threadsBefore; }, std::chrono::seconds(5));
    // Process CPU minus the growth of every thread still alive leaves the CPU of threads that
    // ended in between; a thread missing from cpuBefore counts from zero. Example: the process
    // grew 120 ms and the living threads 20 ms, so the worker gets 100 ms.
    const Nanos processAfter = ProcessCpu();
    const std::map<pid_t, Nanos> cpuAfter = LiveThreadsCpu();
    Nanos live{0};
    for (const auto& entry : cpuAfter) {
        const auto before = cpuBefore.find(entry.first);
        live += entry.second - (before != cpuBefore.end() ? before->second : Nanos(0));
    }
    run.workerCpu = processAfter - processBefore - live;
    const std::size_t peak = PeakResidentBytes();
    // Guards the unsigned subtraction: a peak below the starting resident size gives zero.
    run.peakGrowth = peak > residentBefore ? peak - residentBefore : 0;
    // Settles before reading residentAfter, so that memory released by tasks after the answer is
    // reflected.
    Settle();
    run.residentAfter = ResidentBytes();
    run.ok = true;
    return run;
}

// One memcpy of the text into memory the process has not touched before (what the first copy of a
// new reply costs), and into a buffer that is already there.
struct MemcpyFigures {
    double freshMs = 0;
    double warmMs = 0;
};

// Five rounds. Each maps fresh anonymous pages, so the copy pays first-touch page faults along
// with mmap and munmap. It also copies into a buffer zeroed in advance, whose pages are already
// resident. Returns medians of thread CPU milliseconds.
MemcpyFigures MeasureMemcpy(const std::string& source) {
    std::vector<double> fresh, warm;
    std::unique_ptr<char[]> reused(new char[source.size()]);
    std::memset(reused.get(), 0, source.size());
    for (int i = 0; i < 5; ++i) {
        Nanos start = ThreadCpu();
        void* area =
            ::mmap(nullptr, source.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        std::memcpy(area, source.data(), source.size());
        asm volatile("" : : "r"(area) : "memory");
        ::munmap(area, source.size());
        fresh.push_back(Ms(ThreadCpu() - start));
        start = ThreadCpu();
        std::memcpy(reused.get(), source.data(), source.size());
        asm volatile("" : : "r"(reused.get()) : "memory");
        warm.push_back(Ms(ThreadCpu() - start));
    }
    return MemcpyFigures{Median(fresh), Median(warm)};
}

// Splits on commas and skips empty items, so "1,,4" gives {1, 4}; std::stoul throws on an item
// that does not start with a number.
std::vector<std::size_t> ParseSizes(const char* text) {
    std::vector<std::size_t> sizes;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) sizes.push_back(std::stoul(item));
    return sizes;
}

// One table row between pipes: the label padded to 48 columns and each cell to 8.
void PrintRow(const char* label, const std::vector<std::string>& cells) {
    std::printf("| %-48s |", label);
    for (const std::string& cell : cells)
        std::printf(" %8s |", cell.c_str());
    std::printf("\n");
}

// Fixed-point text with the given number of digits, e.g. Fixed(1.234, 1) gives "1.2".
std::string Fixed(double value, int digits = 2) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// The page's upload and the service's reply of one size, ready in the page and in the stand-in.
struct Payload {
    std::size_t size = 0;
    std::size_t bodyLength = 0;
    std::size_t captureLength = 0;
    std::string reply;
};

// Builds the reply of mb MiB, has the page build its upload of that size and queues the reply. The
// page's uploadBody then serves every later Request until the next Prepare.
bool Prepare(Bench& bench, std::size_t mb, Payload& payload) {
    payload.size = mb * kMiB;
    payload.reply = ReplyOfSize(payload.size);
    return bench.PrepareUpload(payload.size, payload.bodyLength, payload.captureLength) &&
           bench.QueueReply(payload.reply);
}

// ---- memory, each in a process of its own, so that nothing an earlier size left behind counts ----

// One request of `mb` after a warm-up request of 1 MB: the peak growth of resident memory.
int MemoryProbe(std::size_t mb) {
    // Prints peak growth, upload length and reply length on one line for the parent's sscanf. Any
    // failure returns 1 with nothing printed.
    Bench bench;
    std::string error;
    Payload payload;
    if (!bench.Start(error) || !Prepare(bench, 1, payload) || !bench.Request(1).ok ||
        !Prepare(bench, mb, payload))
        return 1;
    bench.Settle();
    ::malloc_trim(0); // what the preparation freed must not be counted as room for the request
    const PageRun run = bench.Request(2);
    if (!run.ok || !bench.CheckLastBody(payload.reply)) return 1;
    std::printf("%zu %zu %zu\n", run.peakGrowth, payload.bodyLength, payload.reply.size());
    return 0;
}

// `count` requests of `mb` in a row: resident memory after each.
int MemoryRow(std::size_t mb, int count) {
    // Prints resident bytes after each request, separated by spaces. A failed request returns 1,
    // and RunChild then discards the whole output because of the non-zero exit status.
    Bench bench;
    std::string error;
    Payload payload;
    if (!bench.Start(error) || !Prepare(bench, mb, payload)) return 1;
    bench.Settle();
    ::malloc_trim(0);
    for (int i = 0; i < count; ++i) {
        const PageRun run = bench.Request(i + 1);
        if (!run.ok) return 1;
        std::printf("%zu ", run.residentAfter);
    }
    std::printf("\n");
    return 0;
}

// Runs this program again with the arguments; its one line of output.
std::string RunChild(const std::string& arguments) {
    // Runs this executable through the shell, with its path read from /proc/self/exe and quoted.
    // readlink does not add a terminating zero, hence the size minus one and the explicit zero.
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::string();
    self[n] = '\0';
    std::string output;
    if (std::FILE* child = ::popen((std::string("'") + self + "' " + arguments).c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, child) != nullptr)
            output += buffer;
        // A non-zero exit status, as from a failed probe, gives an empty string, which the callers
        // treat as no figure.
        if (::pclose(child) != 0) return std::string();
    }
    return output;
}

// Defaults: sizes in MiB, reps per size, and the size in MiB and length of the resident-memory
// row; a row size of 0 skips the row.
struct Options {
    std::vector<std::size_t> sizes = {1, 4, 16, 64};
    int reps = 5;
    std::size_t rowSize = 16;
    int rowCount = 10;
};

int Usage() {
    std::fprintf(stderr, "usage: roundtrip [--sizes 1,4,16,64] [--reps N] [--row MB] [--row-length N]\n");
    return 2;
}

// For each size: prepare, check one request's reply by hash, then for each rep run a curl
// transfer, the add-on's client and a page request, all against the same queued reply.
int Run(const Options& options) {
    Bench bench;
    std::string error;
    if (!bench.Start(error)) {
        std::fprintf(stderr, "roundtrip: %s\n", error.c_str());
        return 1;
    }
    std::printf(
        "Round trip through the headless host (newest API module) and the service stand-in; medians of %d "
        "(of %d at 64 MB).\nUpload = the page's JSON body, reply = the service's answer, each of the size "
        "given. memcpy = one memcpy of the reply into fresh memory.\n\n",
        options.reps, std::max(1, (options.reps + 1) / 2));

    int requestId = 0;
    std::vector<SizeResult> results;
    for (std::size_t mb : options.sizes) {
        SizeResult r;
        Payload payload;
        if (!Prepare(bench, mb, payload)) {
            std::fprintf(stderr, "roundtrip: cannot prepare %zu MB\n", mb);
            return 1;
        }
        r.size = payload.size;
        const std::string multipart = MultipartOfCapture(payload.captureLength);
        // One request first, outside the figures: it checks that the page receives the reply exactly.
        PageRun first = bench.Request(++requestId);
        if (!first.ok || !bench.CheckLastBody(payload.reply)) {
            std::fprintf(stderr, "roundtrip: %zu MB: %s\n", mb,
                         first.ok ? "the page's text differs from the reply" : first.error.c_str());
            return 1;
        }
        // Sizes of 64 MiB or more get about half the reps: with reps 5, (5 + 1) / 2 = 3.
        const int n = mb >= 64 ? std::max(1, (options.reps + 1) / 2) : options.reps;
        for (int i = 0; i < n; ++i) {
            const CurlResult curl = bench.Curl(multipart);
            // curl must read back exactly the reply's length, which confirms the service answered
            // with this size's reply.
            if (!curl.ok || curl.replyBytes != payload.reply.size()) {
                std::fprintf(stderr, "roundtrip: curl failed (%ld %s)\n", curl.status, curl.error.c_str());
                return 1;
            }
            r.client.push_back(bench.ClientMs(multipart));
            const PageRun run = bench.Request(++requestId);
            if (!run.ok) {
                std::fprintf(stderr, "roundtrip: %zu MB: %s\n", mb, run.error.c_str());
                return 1;
            }
            // Host time is script evaluation plus argument conversion; subtracting it from the
            // round trip and from main CPU leaves the add-on's own share.
            const double hostWall = Ms(run.host.scriptWall + run.host.argumentsWall);
            const double hostCpu = Ms(run.host.scriptCpu + run.host.argumentsCpu);
            r.curl.push_back(Ms(curl.wall));
            r.roundTrip.push_back(Ms(run.wall));
            r.mainCpu.push_back(Ms(run.mainCpu));
            r.hostScript.push_back(Ms(run.host.scriptCpu));
            r.hostArgs.push_back(Ms(run.host.argumentsCpu));
            r.ownWall.push_back(Ms(run.wall) - hostWall);
            r.ownMain.push_back(Ms(run.mainCpu) - hostCpu);
            r.worker.push_back(Ms(run.workerCpu));
            // Measured again in each rep on the reply; this is the yardstick for the main-thread
            // ratios.
            const MemcpyFigures copy = MeasureMemcpy(payload.reply);
            r.memcpyFresh.push_back(copy.freshMs);
            r.memcpyWarm.push_back(copy.warmMs);
        }
        results.push_back(std::move(r));
    }

    // Peak memory of one request, each size in a fresh process.
    for (SizeResult& r : results) {
        // Each size runs in a child process of its own. A failed child or a malformed line leaves
        // peak empty, printed as "-". The ratio divides peak growth by upload plus reply, e.g. 96
        // MiB of growth over 16 + 16 MiB gives 3.00.
        std::size_t peak = 0, upload = 0, reply = 0;
        const std::string line = RunChild("--memory-probe " + std::to_string(r.size / kMiB));
        if (std::sscanf(line.c_str(), "%zu %zu %zu", &peak, &upload, &reply) == 3)
            r.peak.push_back(static_cast<double>(peak) / static_cast<double>(upload + reply));
    }

    std::vector<std::string> header;
    for (const SizeResult& r : results)
        header.push_back(std::to_string(r.size / kMiB) + " MB");
    PrintRow("", header);
    std::printf("|--------------------------------------------------|");
    for (std::size_t i = 0; i < results.size(); ++i)
        std::printf("----------|");
    std::printf("\n");
    // value maps one SizeResult to its cell text, giving one cell per size in the order of
    // options.sizes.
    auto row = [&](const char* label, auto value) {
        std::vector<std::string> cells;
        for (const SizeResult& r : results)
            cells.push_back(value(r));
        PrintRow(label, cells);
    };
    row("page round trip, ms", [](const SizeResult& r) { return Fixed(Median(r.roundTrip), 1); });
    row("curl, same upload and download, ms", [](const SizeResult& r) { return Fixed(Median(r.curl), 1); });
    row("the add-on's HTTPS client alone, ms",
        [](const SizeResult& r) { return Fixed(Median(r.client), 1); });
    row("round trip / curl  (goal <= 2)",
        [](const SizeResult& r) { return Fixed(Median(r.roundTrip) / Median(r.curl)); });
    row("add-on's own time / curl  (goal <= 1)",
        [](const SizeResult& r) { return Fixed(Median(r.ownWall) / Median(r.curl)); });
    row("main thread CPU, ms", [](const SizeResult& r) { return Fixed(Median(r.mainCpu), 1); });
    row("  host: script evaluation, ms", [](const SizeResult& r) { return Fixed(Median(r.hostScript), 1); });
    row("  host: argument conversion, ms", [](const SizeResult& r) { return Fixed(Median(r.hostArgs), 1); });
    row("  add-on's own, ms", [](const SizeResult& r) { return Fixed(Median(r.ownMain), 1); });
    row("worker CPU, ms", [](const SizeResult& r) { return Fixed(Median(r.worker), 1); });
    row("memcpy of the reply, fresh memory, ms",
        [](const SizeResult& r) { return Fixed(Median(r.memcpyFresh)); });
    row("memcpy of the reply, warm buffer, ms",
        [](const SizeResult& r) { return Fixed(Median(r.memcpyWarm)); });
    row("main thread / memcpy",
        [](const SizeResult& r) { return Fixed(Median(r.mainCpu) / Median(r.memcpyFresh), 1); });
    row("add-on's main thread / memcpy  (goal <= 3)",
        [](const SizeResult& r) { return Fixed(Median(r.ownMain) / Median(r.memcpyFresh)); });
    row("add-on's main thread / warm memcpy",
        [](const SizeResult& r) { return Fixed(Median(r.ownMain) / Median(r.memcpyWarm)); });
    row("peak memory growth / (upload + reply)  (<= 4)",
        [](const SizeResult& r) { return r.peak.empty() ? std::string("-") : Fixed(Median(r.peak)); });
    std::printf("\n");

    // The scaling line needs both 16 and 64 MiB among the sizes. It divides the per-MB cost at 64
    // by that at 16, e.g. 640 ms and 160 ms give 10 / 10 = 1.00.
    const SizeResult* at16 = nullptr;
    const SizeResult* at64 = nullptr;
    for (const SizeResult& r : results) {
        if (r.size == 16 * kMiB) at16 = &r;
        if (r.size == 64 * kMiB) at64 = &r;
    }
    if (at16 != nullptr && at64 != nullptr)
        std::printf("cost per MB at 64 MB / at 16 MB, round trip (goal <= 1.2): %s; add-on's own time: %s\n",
                    Fixed((Median(at64->roundTrip) / 64.0) / (Median(at16->roundTrip) / 16.0)).c_str(),
                    Fixed((Median(at64->ownWall) / 64.0) / (Median(at16->ownWall) / 16.0)).c_str());

    // The child prints resident bytes, converted here to MiB; with fewer than two numbers nothing
    // is printed.
    if (options.rowSize > 0) {
        std::vector<double> after;
        std::stringstream in(RunChild("--memory-row " + std::to_string(options.rowSize) + " " +
                                      std::to_string(options.rowCount)));
        for (double bytes; in >> bytes;)
            after.push_back(bytes / double(kMiB));
        if (after.size() >= 2) {
            std::printf("%zu requests of %zu MB in a row, resident after each, MB:", after.size(),
                        options.rowSize);
            for (double mb : after)
                std::printf(" %.0f", mb);
            std::printf(
                "\n  after the last / after the first (goal <= 1.2): %s; highest / after the first: %s\n",
                Fixed(after.back() / after.front()).c_str(),
                Fixed(*std::max_element(after.begin(), after.end()) / after.front()).c_str());
        }
    }

    // Escaping is measured last, after all host work, on this thread's CPU clock.
    const EscapeFigures escape = CompareEscaping();
    std::printf("EscapeJsonString, 1 MB of dense mixed text: %.3f ms; RapidJSON's writer: %.3f ms "
                "(speed / RapidJSON, goal >= 2: %s)\n",
                escape.denseOursMs, escape.denseRapidJsonMs,
                Fixed(escape.denseRapidJsonMs / escape.denseOursMs).c_str());
    std::printf(
        "EscapeJsonString, 16 MB of Base64: %.2f ms; memcpy into a fresh buffer: %.2f ms (ratio %s)\n",
        escape.base64OursMs, escape.base64MemcpyMs,
        Fixed(escape.base64OursMs / escape.base64MemcpyMs).c_str());
    return 0;
}

// --memory-probe and --memory-row are the child modes and return at once, ignoring any options
// before them. Every other flag needs a value, and an unknown or valueless flag prints usage with
// status 2. --reps is held at no less than 1 and --row-length at no less than 2, the fewest the
// row ratios use.
int Main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--memory-probe" && i + 1 < argc) return MemoryProbe(std::stoul(argv[i + 1]));
        if (arg == "--memory-row" && i + 2 < argc)
            return MemoryRow(std::stoul(argv[i + 1]), std::atoi(argv[i + 2]));
        if (arg == "--sizes" && i + 1 < argc)
            options.sizes = ParseSizes(argv[++i]);
        else if (arg == "--reps" && i + 1 < argc)
            options.reps = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--row" && i + 1 < argc)
            options.rowSize = std::stoul(argv[++i]);
        else if (arg == "--row-length" && i + 1 < argc)
            options.rowCount = std::max(2, std::atoi(argv[++i]));
        else
            return Usage();
    }
    return Run(options);
}

} // namespace
} // namespace RoundTrip

int main(int argc, char** argv) {
    return RoundTrip::Main(argc, argv);
}
