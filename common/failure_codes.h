#pragma once
// The failure codes of a token request: what "e0ba741" returns and what a Local token's last
// field carries. The values are fixed by the Java layer and the server team's tooling.
#include <cstdint>

namespace risk {

constexpr int32_t kNoReply = -1001;             // no reply: none came, or nothing could be sent
constexpr int32_t kReplyNotDeciphered = -1002;  // the reply body does not decipher
constexpr int32_t kReplyNotUnpacked = -1003;    // the deciphered body is not a valid container
constexpr int32_t kResponseEmpty = -1004;       // the container holds an empty response
constexpr int32_t kResponseNotAMessage = -1005; // the envelope or token reply does not unpack
constexpr int32_t kResponseRejected = -1006;    // bad status, wrong type or empty payload
constexpr int32_t kTokenEmpty = -1007;          // the token reply's token is empty
constexpr int32_t kResponseStatus10006 = -1008; // the server answered status -10006

struct FailureCode {
  int32_t code;
  const char* name;  // the constant above
  const char* text;  // what it means, for logs, guides and tools
};

// Every code from -1001 to -1008 in order.
inline constexpr FailureCode kFailureCodes[] = {
    {kNoReply, "kNoReply", "no reply from the host's HTTP call, or no payload to send (its actions' threads could not start)"},
    {kReplyNotDeciphered, "kReplyNotDeciphered", "the reply does not decipher"},
    {kReplyNotUnpacked, "kReplyNotUnpacked", "the deciphered reply is not a valid container"},
    {kResponseEmpty, "kResponseEmpty", "the container holds an empty response"},
    {kResponseNotAMessage, "kResponseNotAMessage", "the response envelope or token reply does not unpack"},
    {kResponseRejected, "kResponseRejected", "the response has a bad status, a wrong type or an empty payload"},
    {kTokenEmpty, "kTokenEmpty", "the token reply carries an empty token"},
    {kResponseStatus10006, "kResponseStatus10006", "the server answered status -10006"},
};

// The text of a code, or null for a code outside the table.
constexpr const char* failureCodeText(int32_t code) {
  for (const FailureCode& entry : kFailureCodes) {
    if (entry.code == code) return entry.text;
  }
  return nullptr;
}

}  // namespace risk
