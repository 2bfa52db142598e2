package risk.jvm;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNull;

import android.content.Context;
import com.qv.mobile.risk.a.d;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;
import org.junit.Before;
import org.junit.Test;

public class NativeEntryTest {
    private long handle;

    @Before
    public void createSdk() {
        Host.reset();
        handle = Sdk.handle();
        assertNotEquals("creation failed: " + RiskLog.lines(), 0, handle);
    }

    @Test
    public void shortTextCheckCountsBytes() {
        Object[][] cases = {
            {"", true},
            {null, true},
            {"a", false},
            {"x".repeat(40), false},
            {"x".repeat(41), true},
            {"\u00e9".repeat(20), false},
            {"\u00e9".repeat(21), true},
        };
        for (Object[] c : cases) {
            String text = (String) c[0];
            assertEquals(String.valueOf(text), c[1], d.e922a9b(handle, "short-text", text));
        }
    }

    @Test
    public void privacyMaskIntersectsTheFlags() {
        long[][] cases = {
            // flags, mask, granted
            {0, 0, 0},
            {-1, 0, 0},
            {1 | 64, 64, 1},
            {64, 1, 0},
            {Long.MIN_VALUE, Long.MIN_VALUE, 1},
            {-1, 1L << 40, 1},
            {0, -1, 0},
        };
        for (long[] c : cases) {
            d.e63ee40(c[0]);
            assertEquals(Arrays.toString(c), c[2] == 1, d.ec77e8b(c[1]));
        }
        d.e63ee40(0);
    }

    @Test
    public void propertiesReadAsTextEvenWhenTheirBytesAreNotUtf8() {
        SystemProperties.set("ro.risk.empty", "");
        SystemProperties.set("ro.risk.model", "Pixel 7");
        SystemProperties.setBytes("ro.risk.emoji", new byte[] {(byte) 0xF0, (byte) 0x9F, (byte) 0x98, (byte) 0x80});
        SystemProperties.setBytes("ro.risk.stray", new byte[] {'a', (byte) 0xFF, 'b'});
        Map<String, String> cases = new LinkedHashMap<>();
        cases.put("ro.risk.missing", null);
        cases.put("ro.risk.empty", "");
        cases.put("ro.risk.model", "Pixel 7");
        cases.put("ro.risk.emoji", new String(Character.toChars(0x1F600)));
        cases.put("ro.risk.stray", "a\uFFFDb");
        for (Map.Entry<String, String> c : cases.entrySet()) {
            assertEquals(c.getKey(), c.getValue(), d.e3d202a(c.getKey()));
        }
        assertNull(d.e3d202a(null));
    }

    @Test
    public void onlyTheFirstCreationOfAProcessSucceeds() {
        assertEquals(0, d.e30eee1(new Context()));
        assertEquals(0, d.e30eee1(null));
        assertEquals(RiskLog.lines().toString(), 2, RiskLog.count('E', "fail to da2_android_init"));
        assertEquals("the first handle still works", "", d.e643706(handle, "after", "missing"));
    }

    @Test
    public void noTokenFailureBeforeAnyRequest() {
        assertEquals(0, d.e0ba741(handle, "no-request-yet"));
    }

    @Test
    public void valuesOfAppsAndSdkRoundTrip() {
        d.e2d0e2f(handle, "app-one", "name", "value one");
        d.efa82dd(handle, "app-one", "scene one");
        d.eda9fef(handle, "sdk-name", "sdk value");
        assertEquals("value one", d.e643706(handle, "app-one", "name"));
        assertEquals("scene one", d.e643706(handle, "app-one", "Scene"));
        assertEquals("", d.e643706(handle, "app-two", "name"));
        assertEquals("sdk value", d.ef13fa9(handle, "sdk-name"));
        assertEquals("", d.ef13fa9(handle, "missing"));
    }

    /** A native called with a handle; answers its result (null for void natives). */
    private interface NativeCall {
        Object call(long handle);
    }

    @Test
    public void handlesThatCreationDidNotReturnGiveEmptyResults() {
        String[] pairs = {"KEY_URL", "http://127.0.0.1:1", "channel", "c"};
        Map<String, NativeCall> natives = new LinkedHashMap<>();
        natives.put("e1fe8b6", h -> d.e1fe8b6(h, "k", pairs, "text"));
        natives.put("ee29318", h -> d.ee29318(h, "k", pairs));
        natives.put("e0ba741", h -> d.e0ba741(h, "k"));
        natives.put("e19e709", h -> d.e19e709(h, "k", pairs));
        natives.put("e643706", h -> d.e643706(h, "k", "name"));
        natives.put("ef13fa9", h -> d.ef13fa9(h, "name"));
        natives.put("e14f7fc", h -> { d.e14f7fc(h, "k", pairs); return null; });
        natives.put("e922a9b", h -> d.e922a9b(h, "k", ""));
        natives.put("e9cb1c6", h -> { d.e9cb1c6(h); return null; });
        natives.put("e5ba099", h -> { d.e5ba099(h, "k", pairs, 0); return null; });
        natives.put("efa82dd", h -> { d.efa82dd(h, "k", "scene"); return null; });
        natives.put("e2d0e2f", h -> { d.e2d0e2f(h, "k", "name", "value"); return null; });
        natives.put("eda9fef", h -> { d.eda9fef(h, "name", "value"); return null; });
        Map<String, Object> empty = new LinkedHashMap<>();
        for (String name : natives.keySet()) {
            empty.put(name, null);
        }
        for (String name : Arrays.asList("e1fe8b6", "ee29318", "e19e709", "e643706", "ef13fa9")) {
            empty.put(name, "");
        }
        empty.put("e0ba741", 0);
        empty.put("e922a9b", false);

        long[] badHandles = {0, 1, -1, handle + 8, handle - 8, Long.MAX_VALUE, Long.MIN_VALUE};
        for (long bad : badHandles) {
            for (Map.Entry<String, NativeCall> n : natives.entrySet()) {
                assertEquals(n.getKey() + " with handle " + bad, empty.get(n.getKey()), n.getValue().call(bad));
            }
        }
        assertEquals("nothing reached the real SDK", "", d.e643706(handle, "k", "name"));
        assertEquals("", d.ef13fa9(handle, "name"));
        assertEquals("no report was scheduled", 0, Host.callCount("f0100aa"));
    }
}
