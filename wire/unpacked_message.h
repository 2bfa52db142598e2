#pragma once
// Ownership of messages that protobuf-c unpacked: freed with the message's own free function.
#include <memory>

#include <protobuf-c/protobuf-c.h>

namespace risk {

struct UnpackedMessageDeleter {
  void operator()(ProtobufCMessage* message) const {
    if (message != nullptr) protobuf_c_message_free_unpacked(message, nullptr);
  }
};

template <typename Message>
struct UnpackedDeleter {
  void operator()(Message* message) const {
    UnpackedMessageDeleter()(reinterpret_cast<ProtobufCMessage*>(message));
  }
};

template <typename Message>
using Unpacked = std::unique_ptr<Message, UnpackedDeleter<Message>>;

}  // namespace risk
