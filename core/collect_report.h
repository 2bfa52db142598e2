#pragma once
// What a collect tells its caller besides the data: how many actions ran and how many could not
// run because their thread could not be started (a process near its thread limit).
namespace risk {

// The data key of the installation identifier, which every payload carries.
inline constexpr char kInstallationIdKey[] = "K58";

struct CollectReport {
  int ran = 0;
  int notStarted = 0;

  // Actions were left out, and with them the installation identifier or most of the data: no
  // payload to send or keep.
  bool lacksWhatEveryPayloadCarries(bool hasInstallationId) const {
    return notStarted > 0 && (!hasInstallationId || notStarted > ran);
  }
};

}  // namespace risk
