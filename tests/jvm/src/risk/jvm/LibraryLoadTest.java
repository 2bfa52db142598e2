package risk.jvm;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;

import com.qv.mobile.risk.a.d;
import org.junit.Test;

public class LibraryLoadTest {
    @Test
    public void loadingLogsTheBannerOnceAndRegistersTheNatives() {
        assertFalse("a native that needs no SDK answers", d.ec77e8b(0));
        assertEquals(RiskLog.lines().toString(), 1,
                RiskLog.count('I', "Risk v7_6_3r_6b0034a9 arm64-v8a/4kps"));
    }
}
