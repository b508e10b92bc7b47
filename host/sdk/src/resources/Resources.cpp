/*
 * Reads each module's resource document (JSON text) out of its loaded image once, parses it, and
 * keeps it in a mutex-guarded registry under a handle counted up from 1. Every lookup takes the
 * handle, finds the open module, then picks a section such as "stringLists" or "dialogs" and,
 * inside it, the member named by the resource id in decimal. A module marked closed stays in the
 * registry, but lookups treat it as absent; only RSRemoveModuleImageCache drops it. Lookups share
 * the parsed document through shared_ptr, so a removal on another thread does not free a document
 * that is still being read.
 */
#include "RS/Resources.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <rapidjson/document.h>

#include "resources/ModuleImage.hpp"

namespace {

struct OpenModule {
    rapidjson::Document document;
    // Set by RS::ResModuleClosed and read by Find, both under registryMutex.
    bool closed = false;
};

std::mutex registryMutex;
std::map<RS::ModuleRef, std::shared_ptr<OpenModule>> registry;
RS::ModuleRef nextRef = 1;

// Returns null for unknown or closed handles. The pointer is copied under the lock, so the module
// stays alive after the lock is released.
std::shared_ptr<OpenModule> Find(RS::ModuleRef module) {
    std::lock_guard<std::mutex> lock(registryMutex);
    const auto it = registry.find(module);
    return it == registry.end() || it->second->closed ? nullptr : it->second;
}

// Resource id 128 is looked up as the member "128" of the named section. A missing section, a
// section that is not an object, or a missing id gives null.
const rapidjson::Value* Section(const OpenModule& m, const char* section, std::int32_t resId) {
    const auto s = m.document.FindMember(section);
    if (s == m.document.MemberEnd() || !s->value.IsObject()) return nullptr;
    const std::string key = std::to_string(resId);
    const auto r = s->value.FindMember(key.c_str());
    return r == s->value.MemberEnd() ? nullptr : &r->value;
}

// A member that is missing or not an int reads as 0, so absent dialog sizes and positions come out
// as 0.
std::int32_t IntOf(const rapidjson::Value& object, const char* name) {
    const auto m = object.FindMember(name);
    return m != object.MemberEnd() && m->value.IsInt() ? m->value.GetInt() : 0;
}

std::string StringOf(const rapidjson::Value& object, const char* name) {
    const auto m = object.FindMember(name);
    return m != object.MemberEnd() && m->value.IsString()
               ? std::string(m->value.GetString(), m->value.GetStringLength())
               : std::string();
}

} // namespace

// Parsing happens before the lock is taken. An empty, unparsable or non-object document gives
// kNoModule and uses up no handle.
RS::ModuleRef RSInitModuleImageCache(void* moduleHandle) {
    if (moduleHandle == nullptr) return RS::kNoModule;
    const std::string found = ReadModuleResourceDocument(moduleHandle);
    if (found.empty()) return RS::kNoModule;

    auto module = std::make_shared<OpenModule>();
    module->document.Parse(found.c_str(), found.size());
    if (module->document.HasParseError() || !module->document.IsObject()) return RS::kNoModule;

    std::lock_guard<std::mutex> lock(registryMutex);
    const RS::ModuleRef ref = nextRef++;
    registry.emplace(ref, std::move(module));
    return ref;
}

void RSRemoveModuleImageCache(RS::ModuleRef module) {
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.erase(module);
}

void RS::ResModuleClosed(RS::ModuleRef module) {
    std::lock_guard<std::mutex> lock(registryMutex);
    const auto it = registry.find(module);
    if (it != registry.end()) it->second->closed = true;
}

// index is 1-based: for a list of three strings, index 1 reads element 0 and index 3 reads element
// 2, while 0 or 4 fail. out is written only on success.
bool RSGetIndString_ParamAdapter(GS::UniString* out, std::int32_t resId, std::int32_t index,
                                 RS::ModuleRef module) {
    const auto m = Find(module);
    if (m == nullptr || out == nullptr) return false;
    const rapidjson::Value* list = Section(*m, "stringLists", resId);
    if (list == nullptr || !list->IsArray() || index < 1 ||
        static_cast<rapidjson::SizeType>(index) > list->Size())
        return false;
    const rapidjson::Value& item = (*list)[static_cast<rapidjson::SizeType>(index - 1)];
    if (!item.IsString()) return false;
    *out = GS::UniString(item.GetString(), item.GetStringLength());
    return true;
}

// A missing module, a missing section or a non-array entry counts as 0 strings.
std::int32_t RS::GetStringCount(RS::ModuleRef module, std::int32_t resId) {
    const auto m = Find(module);
    const rapidjson::Value* list = m ? Section(*m, "stringLists", resId) : nullptr;
    return list != nullptr && list->IsArray() ? static_cast<std::int32_t>(list->Size()) : 0;
}

// Both ids must be present as unsigned integers. Either output pointer may be null to skip that
// value.
bool RS::GetModuleIdentifier(RS::ModuleRef module, std::int32_t resId, std::uint32_t* developerId,
                             std::uint32_t* localId) {
    const auto m = Find(module);
    const rapidjson::Value* id = m ? Section(*m, "moduleIds", resId) : nullptr;
    if (id == nullptr || !id->IsObject()) return false;
    const auto dev = id->FindMember("developerId");
    const auto local = id->FindMember("localId");
    if (dev == id->MemberEnd() || local == id->MemberEnd() || !dev->value.IsUint() || !local->value.IsUint())
        return false;
    if (developerId != nullptr) *developerId = dev->value.GetUint();
    if (localId != nullptr) *localId = local->value.GetUint();
    return true;
}

// The dialog is built in a local and moved into out at the end, so out is untouched on failure.
// Item entries that are not objects are skipped, and missing fields read as empty or 0.
bool RS::GetDialog(RS::ModuleRef module, std::int32_t resId, RS::Dialog* out) {
    const auto m = Find(module);
    const rapidjson::Value* d = m ? Section(*m, "dialogs", resId) : nullptr;
    if (d == nullptr || !d->IsObject() || out == nullptr) return false;
    RS::Dialog dialog;
    dialog.kind = StringOf(*d, "kind");
    dialog.title = GS::UniString(StringOf(*d, "title"));
    dialog.width = IntOf(*d, "width");
    dialog.height = IntOf(*d, "height");
    const auto items = d->FindMember("items");
    if (items != d->MemberEnd() && items->value.IsArray()) {
        for (const auto& it : items->value.GetArray()) {
            if (!it.IsObject()) continue;
            dialog.items.push_back({IntOf(it, "index"), StringOf(it, "type"), IntOf(it, "x"), IntOf(it, "y"),
                                    IntOf(it, "width"), IntOf(it, "height")});
        }
    }
    *out = std::move(dialog);
    return true;
}

// Item names that are not strings are skipped, so positions in names.items need not match
// positions in the document.
bool RS::GetDialogNames(RS::ModuleRef module, std::int32_t resId, RS::DialogNames* out) {
    const auto m = Find(module);
    const rapidjson::Value* d = m ? Section(*m, "dialogNames", resId) : nullptr;
    if (d == nullptr || !d->IsObject() || out == nullptr) return false;
    RS::DialogNames names;
    names.dialog = StringOf(*d, "dialog");
    names.title = GS::UniString(StringOf(*d, "title"));
    const auto items = d->FindMember("items");
    if (items != d->MemberEnd() && items->value.IsArray())
        for (const auto& it : items->value.GetArray())
            if (it.IsString()) names.items.emplace_back(it.GetString(), it.GetStringLength());
    *out = std::move(names);
    return true;
}
