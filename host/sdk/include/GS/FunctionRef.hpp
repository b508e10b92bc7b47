#pragma once
// A non-owning reference to something callable: two pointers, no allocation. The referenced callable
// must outlive every call through the reference, so it is meant for parameters, not for storage.

#include <memory>
#include <type_traits>
#include <utility>

namespace GS {

template <typename Signature> class FunctionRef;

template <typename R, typename... Args> class FunctionRef<R(Args...)> {
public:
    // Plain functions and function pointers.
    FunctionRef(R (*function)(Args...)) noexcept : call(CallFunction) { target.function = function; }

    // Any other callable (lambdas, function objects); it is referenced, not copied.
    template <typename F, typename = std::enable_if_t<!std::is_same<std::decay_t<F>, FunctionRef>::value &&
                                                      !std::is_pointer<std::decay_t<F>>::value &&
                                                      std::is_invocable_r<R, F&, Args...>::value>>
    FunctionRef(F&& callable) noexcept : call(CallObject<std::remove_reference_t<F>>) {
        target.object = const_cast<void*>(static_cast<const void*>(std::addressof(callable)));
    }

    R operator()(Args... args) const { return call(target, std::forward<Args>(args)...); }

private:
    union Target {
        void* object;
        R (*function)(Args...);
    };

    static R CallFunction(Target t, Args... args) { return t.function(std::forward<Args>(args)...); }

    template <typename F> static R CallObject(Target t, Args... args) {
        return (*static_cast<F*>(t.object))(std::forward<Args>(args)...);
    }

    Target target;
    R (*call)(Target, Args...);
};

} // namespace GS
