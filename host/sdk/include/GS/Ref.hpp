#pragma once
// The host's counted reference. Copies share one object; the object is destroyed with the last
// reference. A reference made from a raw pointer owns it from then on (counter 1), so a raw pointer
// must be handed to a reference only once.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace GS {

template <typename T> class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    explicit Ref(T* object) : shared(object) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    Ref(const Ref<U>& other) noexcept : shared(other.shared) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    Ref(Ref<U>&& other) noexcept : shared(std::move(other.shared)) {}

    T* operator->() const noexcept { return shared.get(); }
    T& operator*() const noexcept { return *shared; }
    explicit operator bool() const noexcept { return shared != nullptr; }
    bool IsNull() const noexcept { return shared == nullptr; }
    T* Get() const noexcept { return shared.get(); }
    // Number of references sharing the object (0 for a null reference).
    long GetRefCount() const noexcept { return shared.use_count(); }

    template <typename U> bool operator==(const Ref<U>& other) const noexcept {
        return shared == other.shared;
    }
    template <typename U> bool operator!=(const Ref<U>& other) const noexcept {
        return shared != other.shared;
    }
    bool operator==(std::nullptr_t) const noexcept { return shared == nullptr; }
    bool operator!=(std::nullptr_t) const noexcept { return shared != nullptr; }

private:
    template <typename U> friend class Ref;
    template <typename To, typename From> friend Ref<To> StaticCast(const Ref<From>& ref) noexcept;
    template <typename To, typename From> friend Ref<To> DynamicCast(const Ref<From>& ref) noexcept;

    explicit Ref(std::shared_ptr<T>&& s) noexcept : shared(std::move(s)) {}

    std::shared_ptr<T> shared;
};

template <typename T> bool operator==(std::nullptr_t, const Ref<T>& ref) noexcept {
    return ref.IsNull();
}
template <typename T> bool operator!=(std::nullptr_t, const Ref<T>& ref) noexcept {
    return !ref.IsNull();
}

// A reference to the same object as another type the caller knows it to be.
template <typename To, typename From> Ref<To> StaticCast(const Ref<From>& ref) noexcept {
    return Ref<To>(std::static_pointer_cast<To>(ref.shared));
}

// A reference to the same object when it is of type To, else a null reference.
template <typename To, typename From> Ref<To> DynamicCast(const Ref<From>& ref) noexcept {
    return Ref<To>(std::dynamic_pointer_cast<To>(ref.shared));
}

} // namespace GS
