#pragma once
// The parameters of one call: the app's options with the call's pairs written over them. A call
// that carries no pairs shares the options as they are instead of copying them.
#include <memory>
#include <utility>

#include "common/types.h"

namespace risk {

class CallParameters {
 public:
  explicit CallParameters(std::shared_ptr<const StringMap> parameters) : parameters_(std::move(parameters)) {}

  const StringMap& map() const { return *parameters_; }
  // Stands wherever the map is taken.
  operator const StringMap&() const { return *parameters_; }  // NOLINT(google-explicit-constructor)

 private:
  std::shared_ptr<const StringMap> parameters_;
};

}  // namespace risk
