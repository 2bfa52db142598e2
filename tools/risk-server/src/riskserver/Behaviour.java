package riskserver;

import java.util.ArrayDeque;
import java.util.Map;

/** How the server answers one exchange; tests queue misbehaviours for the next requests. */
final class Behaviour {
  enum Mode {
    OK, DELAY, STATUS, TYPE_1001, EMPTY_PAYLOAD, EMPTY_TOKEN, NUL_TOKEN, GARBAGE, TRUNCATED, CLOSE, BAD_SIGN,
    HTTP_ERROR
  }

  final Mode mode;
  final long delayMs;
  final int status;
  final String installId; // null: no identifier in the reply

  Behaviour(Mode mode, long delayMs, int status, String installId) {
    this.mode = mode;
    this.delayMs = delayMs;
    this.status = status;
    this.installId = installId;
  }

  static final Behaviour NORMAL = new Behaviour(Mode.OK, 0, 0, null);

  /** From admin query parameters: mode, ms, status, installId. */
  static Behaviour parse(Map<String, String> query) {
    String name = query.getOrDefault("mode", "ok").toUpperCase().replace('-', '_');
    if (name.equals("TYPE1001")) name = "TYPE_1001";
    Mode mode = Mode.valueOf(name);
    long delay = Long.parseLong(query.getOrDefault("ms", mode == Mode.DELAY ? "1000" : "0"));
    int status = Integer.parseInt(query.getOrDefault("status", "-10001"));
    if (riskserver.proto.Envelope.ServerStatus.forNumber(status) == null) {
      throw new IllegalArgumentException("status " + status + " is not a server status");
    }
    return new Behaviour(mode, delay, status, query.get("installId"));
  }

  /** Queue of behaviours for coming exchanges; a sticky one stays after the queue empties. */
  static final class Plan {
    private final ArrayDeque<Behaviour> queue = new ArrayDeque<>();
    private Behaviour sticky = NORMAL;

    synchronized void add(Behaviour behaviour, int times) {
      if (times < 0) {
        sticky = behaviour;
        return;
      }
      for (int i = 0; i < times; i++) queue.add(behaviour);
    }

    synchronized Behaviour next() {
      Behaviour behaviour = queue.poll();
      return behaviour != null ? behaviour : sticky;
    }

    synchronized void reset() {
      queue.clear();
      sticky = NORMAL;
    }
  }
}
