#pragma once
// An event of a simulated network: handlers subscribe, the network raises it on the main thread.

#include <functional>
#include <utility>
#include <vector>

namespace mb::adsim {

template <class... Args>
class Signal {
  public:
    using Handler = std::function<void(Args...)>;
    void subscribe(Handler h) { handlers_.push_back(std::move(h)); }
    void clear() { handlers_.clear(); }
    size_t count() const { return handlers_.size(); }
    void raise(Args... args) const {
        auto copy = handlers_;  // a handler may subscribe while the event runs
        for (auto& h : copy) h(args...);
    }

  private:
    std::vector<Handler> handlers_;
};

}  // namespace mb::adsim
