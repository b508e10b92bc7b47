// What the host delivers to the add-on: menu commands, palette messages, project events, and the
// commands posted through call-from-event-loop, which run later on the main loop.

#include "HostApp.hpp"

namespace MivoHost {

// The lock is needed because the add-on may call services from worker threads. Each entry also
// notes whether the call came from the main thread, so tests can spot main-thread services called
// elsewhere.
void HostApp::RecordCall(std::string service, std::string detail, AddOn::HostErr answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({std::move(service), std::move(detail), answer, OnMainThread()});
}

// The parameters start zeroed, and the item reference names the same menu whose handler receives
// them. A menu with no installed handler answers kErrNoReceiver.
AddOn::HostErr HostApp::ChooseMenuItem(std::int16_t menuResId, std::int32_t itemIndex) {
    AddOn::MenuParams params{};
    params.menuItemRef.menuResId = menuResId;
    params.menuItemRef.itemIndex = itemIndex;
    return DeliverMenuParams(menuResId, params);
}

// The handler is copied out under the lock and called after the lock is released. The handler may
// call services that take mutex_ again, and a non-recursive std::mutex held across the call would
// block them.
AddOn::HostErr HostApp::DeliverMenuParams(std::int16_t handlerMenuId, const AddOn::MenuParams& params) {
    if (!OnMainThread()) return kErrWrongThread;
    AddOn::MenuHandlerFn handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = menuHandlers_.find(handlerMenuId);
        if (it != menuHandlers_.end()) handler = it->second;
    }
    if (handler == nullptr) return kErrNoReceiver;
    return handler(&params);
}

AddOn::HostErr HostApp::SendPaletteMessage(std::int32_t referenceId, std::int32_t message, void* param) {
    if (!OnMainThread()) return kErrWrongThread;
    AddOn::PaletteCallbackFn callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The loop does not stop at the first match, so if two palettes share a reference id, the
        // last one registered gets the message.
        for (const PaletteRecord& p : palettes_)
            if (p.referenceId == referenceId) callback = p.callback;
    }
    if (callback == nullptr) return kErrNoReceiver;
    return callback(referenceId, message, param);
}

AddOn::HostErr HostApp::SendProjectEvent(std::uint32_t event, std::int32_t param) {
    if (!OnMainThread()) return kErrWrongThread;
    AddOn::ProjectEventFn handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Any shared bit counts as a match. With mask 0x6, event 0x2 is delivered, but event 0x1
        // answers kErrNoReceiver, and so does any event while the mask is 0.
        if ((projectEventMask_ & event) != 0) handler = projectEventHandler_;
    }
    if (handler == nullptr) return kErrNoReceiver;
    return handler(event, param);
}

AddOn::HostErr HostApp::PostCommand(const AddOn::ModuleId* target, std::uint32_t code, std::int32_t version,
                                    void* params, bool silentMode, AddOn::CommandCompletionFn completion) {
    // May run on any thread; the whole record is built and stored under one lock. The answer is
    // chosen in a fixed order: an injected failure, then refusal, then a null target, then the
    // handler lookup.
    std::lock_guard<std::mutex> lock(mutex_);
    PostRecord post;
    // Every post is stored, refused ones too, so sequence n is always posts_[n - 1];
    // RunPostedCommand relies on this.
    post.sequence = posts_.size() + 1;
    post.thread = std::this_thread::get_id();
    post.fromMainThread = OnMainThread();
    if (target != nullptr) post.target = *target;
    post.commandCode = code;
    post.version = version;
    post.params = params;
    post.silentMode = silentMode;
    post.completion = completion;

    AddOn::CommandHandlerFn handler = nullptr;
    const auto failure = failures_.find(ServiceEntry::CallFromEventLoop);
    if (failure != failures_.end()) {
        post.answer = failure->second;
    } else if (refuseAllPosts_ || refuseNextPosts_ > 0) {
        // A countdown is used up even while refuseAllPosts_ is also set. After RefuseNextPosts(2),
        // the next two posts are refused and the third goes through.
        if (refuseNextPosts_ > 0) --refuseNextPosts_;
        post.answer = AddOn::kErrRefused;
    } else if (target == nullptr) {
        post.answer = kErrBadArgument;
    } else {
        // The command must be one the target module installed a handler for; this host holds one module.
        const auto it = commandHandlers_.find({code, version});
        // Without a module identifier read from the resources, no target matches, so every post
        // answers kErrNoReceiver.
        const bool sameModule = hasModuleId_ && target->developerId == moduleId_.developerId &&
                                target->localId == moduleId_.localId;
        if (sameModule && it != commandHandlers_.end()) handler = it->second;
        post.answer = handler != nullptr ? AddOn::kNoError : kErrNoReceiver;
    }

    const std::string detail = "target=" + std::to_string(post.target.developerId) + "/" +
                               std::to_string(post.target.localId) + " " + FourCCText(code) + " v" +
                               std::to_string(version) + (silentMode ? " silent" : "");
    calls_.push_back({"callFromEventLoop", detail, post.answer, post.fromMainThread});
    posts_.push_back(post);
    // Only accepted posts are queued. The lambda captures copies, so it does not depend on the
    // PostRecord, which may move when posts_ grows.
    if (handler != nullptr) {
        const std::uint64_t sequence = post.sequence;
        loop_.Post([this, sequence, handler, params, silentMode, completion] {
            RunPostedCommand(sequence, handler, params, silentMode, completion);
        });
    }
    return post.answer;
}

void HostApp::RunPostedCommand(std::uint64_t sequence, AddOn::CommandHandlerFn handler, void* params,
                               bool silent, AddOn::CommandCompletionFn completion) {
    // The handler and the completion both run without the lock, so they can call services. Only
    // the bookkeeping between them is locked.
    const AddOn::HostErr result = handler(params, nullptr, silent);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        PostRecord& post = posts_[sequence - 1];
        post.ran = true;
        post.result = result;
        post.ranOn = std::this_thread::get_id();
    }
    if (completion != nullptr) completion(params, result);
}

} // namespace MivoHost
