#pragma once
// Public operations that scenes bind by name (buttons, animation events, delayed calls by name).
// Each component class lists its bindable operations once; a call by an unknown name is a logged
// error, never a crash.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace mb {

class Component;

// The argument a binding passes: none, an int (button choices), a float or a text.
using MethodArg = std::variant<std::monostate, int, float, std::string>;

class MethodTable {
public:
    using Fn = std::function<void(Component&, const MethodArg&)>;

    template <class T>
    void add(std::string name, void (T::*fn)()) {
        methods_[std::move(name)] = [fn](Component& c, const MethodArg&) { (static_cast<T&>(c).*fn)(); };
    }
    template <class T>
    void add(std::string name, void (T::*fn)(int)) {
        methods_[std::move(name)] = [fn](Component& c, const MethodArg& a) {
            (static_cast<T&>(c).*fn)(std::holds_alternative<int>(a) ? std::get<int>(a) : 0);
        };
    }
    template <class T>
    void add(std::string name, void (T::*fn)(float)) {
        methods_[std::move(name)] = [fn](Component& c, const MethodArg& a) {
            float v = std::holds_alternative<float>(a) ? std::get<float>(a)
                      : std::holds_alternative<int>(a) ? static_cast<float>(std::get<int>(a))
                                                        : 0.0f;
            (static_cast<T&>(c).*fn)(v);
        };
    }
    template <class T>
    void add(std::string name, void (T::*fn)(const std::string&)) {
        methods_[std::move(name)] = [fn](Component& c, const MethodArg& a) {
            (static_cast<T&>(c).*fn)(std::holds_alternative<std::string>(a) ? std::get<std::string>(a)
                                                                             : std::string{});
        };
    }

    // Copies every entry of a base class's table (a derived class may then override names).
    void inherit(const MethodTable& base) {
        for (const auto& [name, fn] : base.methods_) methods_.try_emplace(name, fn);
    }

    const Fn* find(std::string_view name) const {
        auto it = methods_.find(name);
        return it == methods_.end() ? nullptr : &it->second;
    }
    bool empty() const { return methods_.empty(); }

private:
    std::map<std::string, Fn, std::less<>> methods_;
};

}  // namespace mb

// In a component's class body: names the class and declares its method table.
#define MB_COMPONENT(Class)                                                       \
public:                                                                           \
    const char* typeName() const override { return #Class; }                     \
    const ::mb::MethodTable& methods() const override { return staticMethods(); } \
    static const ::mb::MethodTable& staticMethods();                             \
                                                                                  \
private:                                                                          \
    static void describeMethods(::mb::MethodTable& table);                        \
                                                                                  \
public:

// In the component's .cpp: lists the bindable operations, e.g.
//   MB_METHODS(GamePlayController, Component) { table.add("LevelWin", &GamePlayController::LevelWin); }
// The base class's operations are inherited.
#define MB_METHODS(Class, Base)                               \
    const ::mb::MethodTable& Class::staticMethods() {        \
        static const ::mb::MethodTable table = [] {          \
            ::mb::MethodTable t;                              \
            describeMethods(t);                               \
            t.inherit(Base::staticMethods());                 \
            return t;                                         \
        }();                                                  \
        return table;                                         \
    }                                                         \
    void Class::describeMethods([[maybe_unused]] ::mb::MethodTable& table)
