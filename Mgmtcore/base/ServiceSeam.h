// The seam through which a higher layer lends its functions to a lower one.
//
// A lower layer declares a struct of std::function members (its "services")
// and a Defaults() that answers "not available" for each. The layers above
// install their answers at start; tests install their own and reset
// afterwards. Install replaces only the members that are set: an empty
// member keeps what is installed.
#pragma once
#include <mutex>

namespace core {

// Copy into 'into' every member of 'from' that is set; the empty ones keep
// what 'into' has.
template <class Set, class... Members>
void TakeSetMembers(Set& into, const Set& from, Members... members) {
  ((from.*members ? void(into.*members = from.*members) : void()), ...);
}

// One installed set of services, with its defaults and member list.
//
// Installed at start, before other threads of the library run, so Get()
// reads without a lock; the mutex orders installs and resets against each
// other and against Snapshot(), for callers that may run while another
// thread installs.
template <class Set, auto... Members>
class ServiceSeam {
 public:
  explicit ServiceSeam(Set (*defaults)()) : defaults_(defaults), services_(defaults()) {}
  ServiceSeam(const ServiceSeam&) = delete;
  ServiceSeam& operator=(const ServiceSeam&) = delete;

  const Set& Get() const { return services_; }

  // A copy, so that the caller never runs a function that is being replaced.
  Set Snapshot() const {
    std::lock_guard<std::mutex> lock(mu_);
    return services_;
  }

  void Install(const Set& from) {
    std::lock_guard<std::mutex> lock(mu_);
    TakeSetMembers(services_, from, Members...);
  }

  void Reset() {
    std::lock_guard<std::mutex> lock(mu_);
    services_ = defaults_();
  }

 private:
  Set (*defaults_)();
  mutable std::mutex mu_;
  Set services_;
};

}  // namespace core
