// The recording browser control (Windows): no script engine and nothing drawn. It tells the page
// observer every navigation and every script the add-on runs, keeps the objects the add-on registers,
// and lets the host call their functions as a page would, so the add-on's bridge, its page calls and
// its main-thread dispatch run for real with a test standing in for the page.

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "dialogs/HostHooks.hpp"
#include "dialogs/WebView.hpp"

namespace DG {

namespace {

using HostScript::Array;
using HostScript::Base;
using HostScript::Function;
using HostScript::Object;
using HostScript::Value;

// Turns a script value into JSON for the page observer: plain values go out by their type, arrays
// and objects recurse with depth + 1, and anything else becomes null. Past depth 64 a value is
// written as null, so a value nested 70 levels deep keeps its outer 65 levels and the rest become
// null.
void WriteValue(rapidjson::Writer<rapidjson::StringBuffer>& out, const GS::Ref<Base>& value, int depth) {
    if (value == nullptr || depth > 64) {
        out.Null();
    } else if (const auto* plain = dynamic_cast<const Value*>(value.Get())) {
        switch (plain->GetType()) {
        case Value::Type::Bool:
            out.Bool(plain->GetBool());
            break;
        // Numbers always go out as doubles, so an integer 3 appears as 3.0 in the text.
        case Value::Type::Number:
            out.Double(plain->GetNumber());
            break;
        case Value::Type::String: {
            const std::string& text = plain->GetString().Utf8();
            out.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
            break;
        }
        // Types other than bool, number and string have no JSON form here and are written as null.
        default:
            out.Null();
        }
    } else if (const auto* array = dynamic_cast<const Array*>(value.Get())) {
        out.StartArray();
        for (const GS::Ref<Base>& item : array->GetItemArray())
            WriteValue(out, item, depth + 1);
        out.EndArray();
    } else if (const auto* object = dynamic_cast<const Object*>(value.Get())) {
        out.StartObject();
        for (const Object::Item& item : object->GetItemTable()) {
            const std::string& key = item.first.Utf8();
            out.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
            WriteValue(out, item.second, depth + 1);
        }
        out.EndObject();
    } else {
        out.Null(); // a function
    }
}

std::string ToJson(const GS::Ref<Base>& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    WriteValue(writer, value, 0);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Empty marker whose shared_ptr lives exactly as long as the view. Posted tasks hold a weak_ptr to
// it and do nothing once it has expired.
struct Alive {};

// Records instead of rendering. Navigation goes through the owner's approval and callbacks,
// scripts are only reported, and calls into registered objects are posted to the task queue as a
// page's calls would be.
class RecordingWebView : public WebView {
public:
    explicit RecordingWebView(BrowserBase& browser) : owner(browser), alive(std::make_shared<Alive>()) {}
    ~RecordingWebView() override { alive.reset(); }

    // Navigation never happens inside Load; it is posted as a task. The result says whether
    // posting succeeded, not whether the page loaded.
    bool Load(const std::string& target) override {
        std::weak_ptr<Alive> token = alive;
        return Host::PostTask([this, token, target] {
            if (token.expired()) return;
            Navigate(target);
        });
    }

    // Off the main thread nothing is reported and the call fails. On it, the script is only
    // reported, and success means a page has been loaded at least once.
    bool Execute(const std::string& script) override {
        if (!Host::OnMainThread()) return false;
        if (Host::PageObserver* observer = Host::CurrentPageObserver()) observer->ScriptRun(owner, script);
        return !url.empty();
    }

    // Names stay unique among registered objects: a second object with an existing name replaces
    // the first in its slot, and a null or unnamed object is refused.
    bool Register(GS::Ref<Object> object) override {
        if (object == nullptr || object->GetName().IsEmpty()) return false;
        for (GS::Ref<Object>& existing : objects) {
            if (existing->GetName() == object->GetName()) {
                existing = object;
                return true;
            }
        }
        objects.push_back(object);
        return true;
    }

    std::string CurrentUrl() const override { return url; }
    std::string PageSource() const override { return std::string(); }

    bool HasObject(const std::string& name) const override { return FindObject(name) != nullptr; }

    // There is no script engine, so every evaluation fails with this message.
    bool Evaluate(const std::string&, std::string*, std::string* error) override {
        if (error != nullptr) *error = "the recording browser runs no script";
        return false;
    }

    void RefreshPageFunctions() override {}

    // The object and function are looked up now, so an unknown name fails at once. The call itself
    // runs later in a posted task, which first tells the observer the arguments as JSON ("null"
    // when there are none) and then calls the function.
    bool CallObjectFunction(const std::string& objectName, const std::string& functionName,
                            GS::Ref<Base> arguments) override {
        const GS::Ref<Object> object = FindObject(objectName);
        if (object == nullptr) return false;
        const GS::Ref<Function> function =
            GS::DynamicCast<Function>(object->GetItem(GS::UniString(functionName)));
        if (function == nullptr) return false;
        std::weak_ptr<Alive> token = alive;
        return Host::PostTask([this, token, objectName, function, arguments] {
            if (token.expired()) return;
            Host::PageObserver* observer = Host::CurrentPageObserver();
            if (observer != nullptr)
                observer->ObjectCalled(owner, objectName, function->GetName().Utf8(),
                                       arguments == nullptr ? "null" : ToJson(arguments));
            // An exception from the function is caught and reported to the observer instead of
            // escaping the task.
            try {
                function->Call(arguments);
            } catch (const std::exception& e) {
                if (observer != nullptr)
                    observer->ObjectCallFailed(owner, function->GetName().Utf8(), e.what());
            } catch (...) {
                if (observer != nullptr)
                    observer->ObjectCallFailed(owner, function->GetName().Utf8(), "unknown exception");
            }
        });
    }

private:
    // Linear search by UTF-8 name. Register keeps names unique, so at most one object matches.
    GS::Ref<Object> FindObject(const std::string& name) const {
        for (const GS::Ref<Object>& object : objects)
            if (object->GetName().Utf8() == name) return object;
        return GS::Ref<Object>();
    }

    // The owner may refuse a target, which leaves the current URL as it was. An accepted target is
    // stored before URLChanged and PageLoaded are sent.
    void Navigate(const std::string& target) {
        Host::PageObserver* observer = Host::CurrentPageObserver();
        if (!owner.OnBeforeNavigate(GS::UniString(target))) {
            if (observer != nullptr) observer->NavigationRefused(owner, target);
            return;
        }
        url = target;
        owner.URLChanged(GS::UniString(url));
        if (observer != nullptr) observer->PageLoaded(owner, url, false);
    }

    BrowserBase& owner;
    // The only owning reference to the Alive marker; the tasks posted by Load and
    // CallObjectFunction watch it through weak_ptr copies.
    std::shared_ptr<Alive> alive;
    std::vector<GS::Ref<Object>> objects;
    std::string url;
};

} // namespace

std::unique_ptr<WebView> CreateWebView(BrowserBase& owner) {
    return std::make_unique<RecordingWebView>(owner);
}

// The recording browser has no script engine to hand out.
void* Host::GetScriptEngine() {
    return nullptr;
}

} // namespace DG
