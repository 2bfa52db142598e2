package riskserver;

import static org.junit.Assert.assertEquals;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.junit.Test;

/** The severity table's rows, the coverage rule by SDK level and the weight of a later finding. */
public class VerdictsTest {
  private static Map<String, Object> event(long type, long code, String text) {
    Map<String, Object> event = new LinkedHashMap<>();
    event.put("event", type);
    event.put("code", code);
    if (text != null) event.put("msg", text);
    return event;
  }

  @Test
  public void eachFindingHasItsSeverityAndTheTextDecidesWhereItMatters() {
    Object[][] cases = {
      {1L, 1L, "thread 12 traced by process 40", "high"},
      {1L, 13L, "gdbserver: server process 40", "high"},
      {1L, 16L, "a Java debugger is connected", "high"},
      {1L, 16L, "the application is debuggable (flags 0x2)", "medium"},
      {3L, 16L, "", "medium"},
      {4L, 0L, "package file starts with 4d5a", "high"},
      {5L, 37L, "", "low"},
      {5L, 38L, "", "high"},
      {5L, 40L, "", "high"},
      {5L, 45L, "", "high"},
      {5L, 50L, "", "medium"},
      {5L, 52L, "", "high"},
      {6L, 1L, "/proc/1/mem read by another process", "high"},
      {8L, 2L, "", "low"},
      {8L, 3L, "", "medium"},
      {8L, 9L, "", "high"},
      {9L, 9L, "parent directory /data/user of the data directory can be listed", "low"},
      {9L, 9L, "package file /data/app/x/base.apk can be deleted by this process", "medium"},
      {9L, 12L, "", "medium"},
      {7L, 99L, "", "low"}, // a code the table has no row for
    };
    for (Object[] c : cases) {
      Map<String, Object> row = Verdicts.get().severity((Long) c[0], (Long) c[1], (String) c[2]);
      assertEquals(c[0] + "/" + c[1] + " " + c[2], c[3], row.get("severity"));
    }
  }

  @SuppressWarnings("unchecked")
  private static String status(Map<String, Object> verdict, String family) {
    for (Map<String, Object> row : (List<Map<String, Object>>) verdict.get("coverage")) {
      if (family.equals(row.get("family"))) return (String) row.get("status");
    }
    throw new AssertionError(family);
  }

  @Test
  public void noEventIsUnknownWhereTheMethodIsBlindOnTheDevicesAndroidVersion() {
    Object[][] cases = {
      // SDK level, debugger, root, emulator, verdict without any finding
      {23, "clean", "clean", "clean", "clean"},
      {24, "unknown", "unknown", "clean", "unknown"},
      {29, "unknown", "unknown", "clean", "unknown"},
      {null, "unknown", "unknown", "clean", "unknown"},
    };
    for (Object[] c : cases) {
      Map<String, Object> verdict = Verdicts.get().judge(List.of(List.of()), (Integer) c[0]);
      assertEquals("sdk " + c[0], c[1], status(verdict, "debugger"));
      assertEquals("sdk " + c[0], c[2], status(verdict, "root"));
      assertEquals("sdk " + c[0], c[3], status(verdict, "emulator"));
      assertEquals("sdk " + c[0], c[4], verdict.get("verdict"));
    }
    Map<String, Object> found = Verdicts.get().judge(List.of(List.of(event(1, 12, "port 27042 listening"))), 30);
    assertEquals("found", status(found, "debugger"));
  }

  @Test
  @SuppressWarnings("unchecked")
  public void aFindingThatCameLaterWeighsMoreAndTheHeaviestDecide() {
    List<List<Map<String, Object>>> exchanges = new ArrayList<>();
    exchanges.add(List.of(event(3, 4, "qemu"), event(1000, 3, "host text")));
    exchanges.add(List.of(event(3, 4, "qemu"), event(8, 6, "magisk")));
    Map<String, Object> verdict = Verdicts.get().judge(exchanges, 23);
    List<Map<String, Object>> reasons = (List<Map<String, Object>>) verdict.get("reasons");
    assertEquals("host events judge nothing", 2, reasons.size());
    assertEquals(8L, reasons.get(0).get("type"));
    assertEquals(true, reasons.get(0).get("later"));
    assertEquals(60L, reasons.get(0).get("weight"));
    assertEquals(2L, reasons.get(0).get("firstExchange"));
    assertEquals(30L, reasons.get(1).get("weight"));
    assertEquals(90L, verdict.get("score"));
    assertEquals("medium", verdict.get("verdict"));
    assertEquals("the later root finding alone reaches medium", true, reasons.get(0).get("decisive"));
    assertEquals(false, reasons.get(1).get("decisive"));
    // Present from the start, the same two findings weigh 60: still medium.
    Map<String, Object> early = Verdicts.get().judge(List.of(List.of(event(3, 4, "qemu"), event(8, 6, "magisk"))), 23);
    assertEquals(60L, early.get("score"));
    assertEquals("medium", early.get("verdict"));
  }
}
