package risk.jvm;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;

import com.qv.mobile.risk.a.d;
import org.junit.Test;

public class LibraryLoadTest {
    @Test
    public void loadingLogsTheBannerOnceAndRegistersTheNatives() throws Exception {
        assertFalse("a native that needs no SDK answers", d.ec77e8b(0));
        assertEquals(RiskLog.lines().toString(), 1,
                RiskLog.count('I', "Risk v7_6_3r_6b0034a9 arm64-v8a/" + pageSizeKb() + "kps"));
    }

    private static long pageSizeKb() throws Exception {
        Process getconf = new ProcessBuilder("getconf", "PAGESIZE").start();
        String bytes = new String(getconf.getInputStream().readAllBytes()).trim();
        assertEquals("getconf PAGESIZE", 0, getconf.waitFor());
        return Long.parseLong(bytes) / 1024;
    }
}
