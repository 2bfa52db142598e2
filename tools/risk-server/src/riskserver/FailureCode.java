package riskserver;

/** The failure code the library ends an exchange with, given how the server answered it. */
final class FailureCode {
  static final int NO_REPLY = -1001;
  static final int NOT_DECIPHERED = -1002;
  static final int NOT_UNPACKED = -1003;
  static final int REJECTED = -1006;
  static final int STATUS_10006 = -1008;

  private FailureCode() {}

  /** 0 when the library reads a usable answer (a delay may still outlast its wait). */
  static int of(Behaviour behaviour, TokenExchange.Outcome outcome, boolean situation) {
    if (outcome.closeConnection) return NO_REPLY;
    if (outcome.rejected) return NOT_DECIPHERED; // a plain text body
    switch (behaviour.mode) {
      case GARBAGE: return NOT_DECIPHERED;
      case TRUNCATED: return NOT_UNPACKED;
      case EMPTY_PAYLOAD: return situation ? NOT_UNPACKED : REJECTED;
      case TYPE_1001: return situation ? 0 : REJECTED;
      case STATUS:
        if (situation) return 0; // the status travels inside the answer text
        return behaviour.status == -10006 ? STATUS_10006 : REJECTED;
      default: return 0;
    }
  }
}
