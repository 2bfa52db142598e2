package riskserver;

/**
 * The failure code the library ends an exchange with, given how the server answered it, and what
 * the server did on its own where it cannot know how the exchange ended.
 */
final class FailureCode {
  static final int NO_REPLY = -1001;
  static final int NOT_DECIPHERED = -1002;
  static final int NOT_UNPACKED = -1003;
  static final int REJECTED = -1006;
  static final int TOKEN_EMPTY = -1007;
  static final int STATUS_10006 = -1008;

  private FailureCode() {}

  /**
   * 0 when the library reads a usable answer. A dropped connection is no code: the host may send
   * the request again and the device get its token (see `serverAction`).
   */
  static int of(Behaviour behaviour, TokenExchange.Outcome outcome, boolean situation) {
    if (outcome.closeConnection) return 0;
    if (outcome.rejected) return NOT_DECIPHERED; // a plain text body
    switch (behaviour.mode) {
      case GARBAGE: return NOT_DECIPHERED;
      case TRUNCATED: return NOT_UNPACKED;
      case EMPTY_PAYLOAD: return situation ? NOT_UNPACKED : REJECTED;
      case TYPE_1001: return situation ? 0 : REJECTED;
      case EMPTY_TOKEN: case NUL_TOKEN: return situation ? 0 : TOKEN_EMPTY; // the token reads as ""
      case STATUS:
        if (situation) return 0; // the status travels inside the answer text
        return behaviour.status == -10006 ? STATUS_10006 : REJECTED;
      default: return 0;
    }
  }

  /** What the server did that decides nothing by itself about the library's outcome, or null. */
  static String serverAction(Behaviour behaviour) {
    switch (behaviour.mode) {
      case CLOSE: return "close";
      case DELAY: return "delay";
      default: return null;
    }
  }

  static String serverActionText(String action) {
    return action.equals("close")
        ? "closed the connection without an answer (the host may send the request again)"
        : "held the answer back (the library may stop waiting first)";
  }
}
